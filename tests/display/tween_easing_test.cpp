// Easing curves against values computed by an independent implementation of
// the same equations (tools/tween/gen_easing_reference.js), plus the name
// table and the places where the single-precision constants show.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/easing.h"
#include "support/test_support.h"

namespace velkora {
namespace {

// A JSON reader just large enough for the reference file.
struct Json {
  enum Kind { kNull, kNumber, kString, kArray, kObject } kind = kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  const Json& operator[](const std::string& key) const {
    static const Json none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : p_(text.c_str()) {}

  bool read(Json& out) {
    bool ok = value(out);
    skip();
    return ok && *p_ == '\0';
  }

 private:
  void skip() {
    while (std::isspace(static_cast<unsigned char>(*p_))) ++p_;
  }
  bool value(Json& out) {
    skip();
    if (*p_ == '{') {
      out.kind = Json::kObject;
      ++p_;
      skip();
      if (*p_ == '}') return ++p_, true;
      for (;;) {
        Json key;
        skip();
        if (!string(key)) return false;
        skip();
        if (*p_++ != ':') return false;
        if (!value(out.fields[key.text])) return false;
        skip();
        if (*p_ == '}') return ++p_, true;
        if (*p_++ != ',') return false;
      }
    }
    if (*p_ == '[') {
      out.kind = Json::kArray;
      ++p_;
      skip();
      if (*p_ == ']') return ++p_, true;
      for (;;) {
        out.items.emplace_back();
        if (!value(out.items.back())) return false;
        skip();
        if (*p_ == ']') return ++p_, true;
        if (*p_++ != ',') return false;
      }
    }
    if (*p_ == '"') return string(out);
    char* end = nullptr;
    out.number = std::strtod(p_, &end);
    if (end == p_) return false;
    out.kind = Json::kNumber;
    p_ = end;
    return true;
  }
  bool string(Json& out) {
    if (*p_ != '"') return false;
    out.kind = Json::kString;
    for (++p_; *p_ && *p_ != '"'; ++p_) {
      if (*p_ == '\\' && p_[1]) ++p_;
      out.text += *p_;
    }
    if (*p_ != '"') return false;
    ++p_;
    return true;
  }

  const char* p_;
};

const Json& reference() {
  static const std::unique_ptr<Json> parsed = [] {
    auto json = std::make_unique<Json>();
    const std::string text = test::readFile(VELKORA_TESTDATA_DIR "/tween/easing_reference.json");
    if (!JsonReader(text).read(*json)) json->kind = Json::kNull;
    return json;
  }();
  return *parsed;
}

// The reference uses double-precision constants, the engine single-precision
// ones (relative error up to 6e-8 each): the curves built on pi, 1.70158,
// 0.3 / 0.45 and the bounce breakpoints differ from it by up to about 5e-8 of
// the change. Four times that is allowed; a wrong formula is off by far more.
double tolerance(double b, double c) { return 2e-7 * std::fabs(c) + 1e-12 * std::fabs(b) + 1e-12; }

TEST(TweenEasingTest, MatchesTheReferenceImplementationAtEveryPoint) {
  const Json& cases = reference()["cases"];
  ASSERT_EQ(cases.kind, Json::kArray) << "tests/data/tween/easing_reference.json missing or unreadable";
  std::vector<int> pointsPerCurve(kEasingCount, 0);
  for (const Json& k : cases.items) {
    const std::string name = k["name"].text;
    const int index = static_cast<int>(k["index"].number);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, kEasingCount);
    EXPECT_EQ(easingIndex(name), index) << name;
    const double b = k["b"].number, c = k["c"].number, d = k["d"].number;
    const double overshoot = k["overshoot"].number;
    for (const Json& point : k["points"].items) {
      const double t = point.items.at(0).number;
      const double expected = point.items.at(1).number;
      EXPECT_NEAR(ease(index, t, b, c, d, overshoot), expected, tolerance(b, c))
          << name << " t=" << t << " b=" << b << " c=" << c << " d=" << d << " s=" << overshoot;
      ++pointsPerCurve[index];
    }
  }
  for (int i = 0; i < kEasingCount; ++i) EXPECT_GE(pointsPerCurve[i], 100) << easingName(i);
}

TEST(TweenEasingTest, EveryCurveStartsAtBAndEndsAtBPlusC) {
  for (int i = 0; i < kEasingCount; ++i) {
    // Within the single-precision constants' reach (sine, bounce).
    EXPECT_NEAR(ease(i, 0, 40, 200, 800), 40, 1e-4) << easingName(i);
    EXPECT_NEAR(ease(i, 800, 40, 200, 800), 240, 1e-4) << easingName(i);
  }
}

TEST(TweenEasingTest, NameTableInIndexOrder) {
  const char* const families[] = {"quad", "cubic", "quart", "quint", "expo",
                                  "circ", "sine",  "back",  "elastic", "bounce"};
  EXPECT_STREQ(easingName(0), "none");
  int index = 1;
  for (const char* family : families) {
    for (const char* form : {"easein_", "easeout_", "easeinout_"}) {
      const std::string name = std::string(form) + family;
      EXPECT_EQ(easingName(index), name);
      EXPECT_EQ(easingIndex(name), index);
      ++index;
    }
  }
  EXPECT_EQ(index, kEasingCount);
  EXPECT_EQ(easingName(-1), nullptr);
  EXPECT_EQ(easingName(kEasingCount), nullptr);
}

TEST(TweenEasingTest, UnknownNamesGiveTheFallback) {
  for (const char* name : {"", "none", "linear", "EASEIN_QUAD", "easein_quad ", "easeinquad", "easein_"}) {
    EXPECT_EQ(easingIndex(name), 0) << '"' << name << '"';
  }
  EXPECT_EQ(easingIndex("linear", 31), 31);
  EXPECT_EQ(easingIndex("none", 31), 0);
}

TEST(TweenEasingTest, IndicesWithoutACurveAreLinear) {
  for (int index : {-1, 31, 1000}) {
    EXPECT_DOUBLE_EQ(ease(index, 250, 10, 100, 1000), 35.0) << index;
  }
}

// Where a single-precision constant differs visibly from the true value.
// With h = float(pi/2) = pi/2 + 4.37113883e-8 and pi_f = pi + 8.74227766e-8,
// cos(h) = -4.37113883e-8 and cos(pi_f / 2) likewise.
TEST(TweenEasingTest, SineUsesSinglePrecisionPi) {
  const double delta = 4.37113883e-8;
  const double c = 1e6;
  // in, at the end of the curve's own formula (t = d): c + c * delta.
  EXPECT_NEAR(ease(kEaseInSine, 1000, 0, c, 1000), c + c * delta, 1e-6);
  // in-out at the middle: c/2 (1 + delta).
  EXPECT_NEAR(ease(kEaseInOutSine, 500, 0, c, 1000), c / 2 * (1 + delta), 1e-6);
}

TEST(TweenEasingTest, BackUsesSinglePrecisionOvershoot) {
  // in at x = 1/2: c/4 (1/2 (s+1) - s) = c/8 (1 - s), s = float(1.70158).
  const double s = 1.7015800476074219;
  const double c = 1e9;
  EXPECT_NEAR(ease(kEaseInBack, 500, 0, c, 1000), c / 8 * (1 - s), 1e-3);
  EXPECT_GT(std::fabs(ease(kEaseInBack, 500, 0, c, 1000) - c / 8 * (1 - 1.70158)), 1.0);
}

// The reference has no amplitude or period parameters for elastic; these
// points are worked by hand from the curve's definition.
TEST(TweenEasingTest, ElasticExplicitPeriodAndAmplitude) {
  // out, default amplitude (a = c, s = p/4), period 200 over d = 1000: at
  // t = 100 the sine is sin((100 - 50) 2pi/200) = 1, so c 2^-1 + c + b.
  EXPECT_NEAR(ease(kEaseOutElastic, 100, 0, 10, 1000, 0, 200), 10 * 0.5 + 10, 1e-5);
  // An amplitude at least |c| keeps it and shifts the phase by
  // s = p/(2pi) asin(c/a): with a = 2c that is p/12, so at t = p/12 the sine
  // is 0 and the value is c + b.
  EXPECT_NEAR(ease(kEaseOutElastic, 200.0 / 12, 5, 10, 1000, 20, 200), 15, 1e-5);
  // An amplitude below |c| (truncated) is replaced by c: same as the default.
  EXPECT_DOUBLE_EQ(ease(kEaseOutElastic, 333, 0, 10, 1000, 3, 0), ease(kEaseOutElastic, 333, 0, 10, 1000));
  // |c| truncates to 0 for a fractional change, so any amplitude stays.
  EXPECT_GT(std::fabs(ease(kEaseOutElastic, 333, 0, 0.5, 1000, 1.0, 0) - ease(kEaseOutElastic, 333, 0, 0.5, 1000)),
            1e-3);
}

TEST(TweenEasingTest, ElasticDefaultPeriodsAreThreeAndFourAndAHalfTenthsOfTheDuration) {
  const double p = 900 * static_cast<double>(0.3f);
  const double pInOut = 900 * static_cast<double>(0.45f);
  for (double t : {1.0, 321.0, 450.0, 777.0}) {
    EXPECT_DOUBLE_EQ(ease(kEaseInElastic, t, 7, 50, 900), ease(kEaseInElastic, t, 7, 50, 900, 0, p));
    EXPECT_DOUBLE_EQ(ease(kEaseOutElastic, t, 7, 50, 900), ease(kEaseOutElastic, t, 7, 50, 900, 0, p));
    EXPECT_DOUBLE_EQ(ease(kEaseInOutElastic, t, 7, 50, 900),
                     ease(kEaseInOutElastic, t, 7, 50, 900, 0, pInOut));
  }
}

TEST(TweenEasingTest, ZeroLengthRunIsAtItsEnd) {
  EXPECT_DOUBLE_EQ(ease(kEaseOutBounce, 0, 3, 4, 0), 7.0);
  EXPECT_DOUBLE_EQ(ease(kEaseNone, 10, 3, 4, 0), 7.0);
}

}  // namespace
}  // namespace velkora
