/*
 * Evaluates the named tween curves in double arithmetic from single-precision constants. ease()
 * chooses a formula by index, hands elastic and bounce to helpers, and treats any unmatched index
 * as linear. The name table is ordered like the Easing enum, so easingIndex() and easingName()
 * convert between script names and indices by position. In-out curves measure time in
 * half-durations (u from 0 to 2), covering half the change with the in shape and half with the out
 * shape.
 */
#include "display/easing.h"

#include <cmath>

namespace velkora {
namespace {

// Single-precision constants, widened: see the header.
constexpr double kBackOvershoot = 1.70158f;
constexpr double kBackInOutScale = 1.525f;
constexpr double kHalfPi = 1.5707964f;
constexpr double kPi = 3.1415927f;
constexpr double kTwoPi = 6.2831855f;
constexpr double kElasticPeriod = 0.3f;
constexpr double kElasticInOutPeriod = 0.45f;
// Bounce breakpoints 1/2.75, 2/2.75, 2.5/2.75 and the parabola centres
// 1.5/2.75, 2.25/2.75, 2.625/2.75, rounded to single precision.
constexpr double kBounce1 = 0.36363637f;
constexpr double kBounce2 = 0.72727275f;
constexpr double kBounce3 = 0.90909094f;
constexpr double kBounceCentre1 = 0.54545456f;
constexpr double kBounceCentre2 = 0.8181818f;
constexpr double kBounceCentre3 = 0.95454544f;

// Confirms that the float literals round to the same floats as the quotients they stand for.
static_assert(static_cast<float>(kBounce1) == static_cast<float>(1.0 / 2.75), "bounce breakpoint");
static_assert(static_cast<float>(kBounce3) == static_cast<float>(2.5 / 2.75), "bounce breakpoint");
static_assert(static_cast<float>(kBounceCentre3) == static_cast<float>(2.625 / 2.75), "bounce centre");

// A name's position is its curve index, so inserting one here would shift every later index stored
// in tweens and saves.
const char* const kNames[kEasingCount] = {
    "none",
    "easein_quad",    "easeout_quad",    "easeinout_quad",
    "easein_cubic",   "easeout_cubic",   "easeinout_cubic",
    "easein_quart",   "easeout_quart",   "easeinout_quart",
    "easein_quint",   "easeout_quint",   "easeinout_quint",
    "easein_expo",    "easeout_expo",    "easeinout_expo",
    "easein_circ",    "easeout_circ",    "easeinout_circ",
    "easein_sine",    "easeout_sine",    "easeinout_sine",
    "easein_back",    "easeout_back",    "easeinout_back",
    "easein_elastic", "easeout_elastic", "easeinout_elastic",
    "easein_bounce",  "easeout_bounce",  "easeinout_bounce",
};

// Four parabolas of curvature 7.5625, each reaching c at its segment ends. For x = 0.5 (second
// segment), x - 0.54545 = -0.04545, and 7.5625 * 0.002066 + 0.75 = 0.765625 of c.
double bounceOut(double t, double b, double c, double d) {
  double x = t / d;
  if (x < kBounce1) return c * (7.5625 * x * x) + b;
  if (x < kBounce2) {
    x -= kBounceCentre1;
    return c * (7.5625 * x * x + 0.75) + b;
  }
  if (x < kBounce3) {
    x -= kBounceCentre2;
    return c * (7.5625 * x * x + 0.9375) + b;
  }
  x -= kBounceCentre3;
  return c * (7.5625 * x * x + 0.984375) + b;
}

// Mirrors bounceOut in time and value, so the curve starts at b and its bounces grow toward b + c.
double bounceIn(double t, double b, double c, double d) { return c - bounceOut(d - t, 0, c, d) + b; }

// Elastic amplitude a and phase shift s for change c and period p. The
// amplitude is compared with |c| truncated to an integer (so a fractional
// change such as an alpha of 0..1 never replaces an explicit amplitude).
void elasticShape(double c, double p, double& a, double& s) {
  // a arrives as the caller's overshoot. With c = 100, a = 50 falls back to a = 100 and s = p/4,
  // while a = 150 keeps 150 and gives s = p/(2π) * asin(2/3).
  if (a == 0 || a < std::fabs(std::trunc(c))) {
    a = c;
    s = p * 0.25;
  } else {
    s = p / kTwoPi * std::asin(c / a);
  }
}

double elasticIn(double t, double b, double c, double d, double a, double p) {
  // Both endpoints are returned exactly, without evaluating the oscillation term.
  if (t == 0) return b;
  double x = t / d;
  if (x == 1) return b + c;
  if (p == 0) p = d * kElasticPeriod;
  double s;
  elasticShape(c, p, a, s);
  // Shifting x into -1..0 makes 2^(10x) rise from about 0.001 to 1, so the swing grows toward the
  // end.
  x -= 1;
  return -(a * std::pow(2.0, 10 * x) * std::sin((x * d - s) * kTwoPi / p)) + b;
}

double elasticOut(double t, double b, double c, double d, double a, double p) {
  if (t == 0) return b;
  double x = t / d;
  if (x == 1) return b + c;
  if (p == 0) p = d * kElasticPeriod;
  double s;
  elasticShape(c, p, a, s);
  return a * std::pow(2.0, -10 * x) * std::sin((x * d - s) * kTwoPi / p) + c + b;
}

double elasticInOut(double t, double b, double c, double d, double a, double p) {
  if (t == 0) return b;
  // u counts half-durations, so u == 2 is the exact end of the run.
  double u = t / (d / 2);
  if (u == 2) return b + c;
  if (p == 0) p = d * kElasticInOutPeriod;
  double s;
  elasticShape(c, p, a, s);
  u -= 1;
  // The first half is the growing oscillation at half strength. The second half decays and adds c,
  // so the two halves meet at u = 1.
  if (u < 0) return -0.5 * (a * std::pow(2.0, 10 * u) * std::sin((u * d - s) * kTwoPi / p)) + b;
  return a * std::pow(2.0, -10 * u) * std::sin((u * d - s) * kTwoPi / p) * 0.5 + c + b;
}

}  // namespace

double ease(int index, double t, double b, double c, double d, double overshoot, double period) {
  // The negated test also catches NaN, so zero, negative and NaN durations never reach the
  // divisions below.
  if (!(d > 0)) return b + c;
  const double x = t / d;
  const double u = t / (d / 2);
  switch (index) {
    case kEaseInQuad:
      return c * x * x + b;
    case kEaseOutQuad:
      return -c * x * (x - 2) + b;
    case kEaseInOutQuad:
      if (u < 1) return c / 2 * u * u + b;
      return -c / 2 * ((u - 1) * (u - 3) - 1) + b;

    case kEaseInCubic:
      return c * x * x * x + b;
    case kEaseOutCubic: {
      const double y = x - 1;
      return c * (y * y * y + 1) + b;
    }
    case kEaseInOutCubic: {
      if (u < 1) return c / 2 * u * u * u + b;
      const double v = u - 2;
      return c / 2 * (v * v * v + 2) + b;
    }

    case kEaseInQuart:
      return c * x * x * x * x + b;
    case kEaseOutQuart: {
      const double y = x - 1;
      return -c * (y * y * y * y - 1) + b;
    }
    case kEaseInOutQuart: {
      if (u < 1) return c / 2 * u * u * u * u + b;
      const double v = u - 2;
      return -c / 2 * (v * v * v * v - 2) + b;
    }

    case kEaseInQuint:
      return c * x * x * x * x * x + b;
    case kEaseOutQuint: {
      const double y = x - 1;
      return c * (y * y * y * y * y + 1) + b;
    }
    case kEaseInOutQuint: {
      if (u < 1) return c / 2 * u * u * u * u * u + b;
      const double v = u - 2;
      return c / 2 * (v * v * v * v * v + 2) + b;
    }

    case kEaseInExpo:
      // At t = 0 the formula would give c * 2^-10 instead of 0, so the start value is returned
      // exactly.
      if (t == 0) return b;
      return c * std::pow(2.0, 10 * (x - 1)) + b;
    case kEaseOutExpo:
      // Without this check the formula would end at c * (1 - 2^-10), about 0.999 of the change.
      if (t == d) return b + c;
      return c * (1 - std::pow(2.0, -10 * x)) + b;
    case kEaseInOutExpo:
      if (t == 0) return b;
      if (t == d) return b + c;
      if (u < 1) return c / 2 * std::pow(2.0, 10 * (u - 1)) + b;
      return c / 2 * (2 - std::pow(2.0, -10 * (u - 1))) + b;

    case kEaseInCirc:
      return -c * (std::sqrt(1 - x * x) - 1) + b;
    case kEaseOutCirc: {
      const double y = x - 1;
      return c * std::sqrt(1 - y * y) + b;
    }
    case kEaseInOutCirc: {
      if (u < 1) return -c / 2 * (std::sqrt(1 - u * u) - 1) + b;
      const double v = u - 2;
      return c / 2 * (std::sqrt(1 - v * v) + 1) + b;
    }

    case kEaseInSine:
      return -c * std::cos(x * kHalfPi) + c + b;
    case kEaseOutSine:
      return c * std::sin(x * kHalfPi) + b;
    case kEaseInOutSine:
      return -c / 2 * (std::cos(kPi * x) - 1) + b;

    case kEaseInBack: {
      // An overshoot of 0 selects the default. With the default at x = 0.5, 0.25 * (2.70158 * 0.5
      // - 1.70158) = -0.0877, so the value dips below b before rising.
      const double s = overshoot == 0 ? kBackOvershoot : overshoot;
      return c * x * x * ((s + 1) * x - s) + b;
    }
    case kEaseOutBack: {
      const double s = overshoot == 0 ? kBackOvershoot : overshoot;
      const double y = x - 1;
      return c * (y * y * ((s + 1) * y + s) + 1) + b;
    }
    case kEaseInOutBack: {
      // The factor is applied after the default is chosen, so an explicit overshoot is scaled as
      // well.
      const double s = (overshoot == 0 ? kBackOvershoot : overshoot) * kBackInOutScale;
      if (u < 1) return c / 2 * (u * u * ((s + 1) * u - s)) + b;
      const double v = u - 2;
      return c / 2 * (v * v * ((s + 1) * v + s) + 2) + b;
    }

    case kEaseInElastic:
      return elasticIn(t, b, c, d, overshoot, period);
    case kEaseOutElastic:
      return elasticOut(t, b, c, d, overshoot, period);
    case kEaseInOutElastic:
      return elasticInOut(t, b, c, d, overshoot, period);

    case kEaseInBounce:
      return bounceIn(t, b, c, d);
    case kEaseOutBounce:
      return bounceOut(t, b, c, d);
    case kEaseInOutBounce:
      // The first half plays bounceIn at double speed over half the change. The second half plays
      // bounceOut from time 0 again, lifted by c/2.
      if (t < d / 2) return bounceIn(t * 2, 0, c, d) * 0.5 + b;
      return bounceOut(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;

    default:
      // kEaseNone and every index without a case, such as 31, land here.
      return c * x + b;
  }
}

int easingIndex(std::string_view name, int unknown) {
  for (int i = 0; i < kEasingCount; ++i) {
    // Names match only byte for byte, so a difference in case or whitespace returns unknown.
    if (name == kNames[i]) return i;
  }
  return unknown;
}

const char* easingName(int index) {
  // A negative index or one past the table returns null instead of reading outside kNames.
  if (index < 0 || index >= kEasingCount) return nullptr;
  return kNames[index];
}

}  // namespace velkora
