// Easing curves: how a tween's value moves from its start to its end.
//
// Every curve is evaluated as ease(index, t, b, c, d): t milliseconds elapsed
// of a run lasting d, starting at b and changing by c, so t = 0 gives b and
// t = d gives b + c (back, elastic and bounce pass beyond both on the way).
// Scripts choose a curve by name ("easein_quad" ... "easeinout_bounce");
// easingIndex() turns the name into the index that tweens store.
//
// The curves' constants (back overshoot 1.70158 and its in-out factor 1.525,
// pi and its multiples, the elastic periods 0.3 and 0.45, the bounce
// breakpoints) are single-precision values widened to double, and the
// arithmetic is done in double: games are tuned against exactly these values,
// so they must not be "improved" to double-precision constants.
#pragma once

#include <string_view>

namespace velkora {

// Curve indices as stored in tweens and save data. Any index outside
// 1..30 (for instance 31, which text transitions use for "no curve given")
// evaluates as linear.
enum Easing : int {
  kEaseNone = 0,  // linear
  kEaseInQuad, kEaseOutQuad, kEaseInOutQuad,
  kEaseInCubic, kEaseOutCubic, kEaseInOutCubic,
  kEaseInQuart, kEaseOutQuart, kEaseInOutQuart,
  kEaseInQuint, kEaseOutQuint, kEaseInOutQuint,
  kEaseInExpo, kEaseOutExpo, kEaseInOutExpo,
  kEaseInCirc, kEaseOutCirc, kEaseInOutCirc,
  kEaseInSine, kEaseOutSine, kEaseInOutSine,
  kEaseInBack, kEaseOutBack, kEaseInOutBack,
  kEaseInElastic, kEaseOutElastic, kEaseInOutElastic,
  kEaseInBounce, kEaseOutBounce, kEaseInOutBounce,
};

// Number of named curves (indices 0..kEasingCount-1).
constexpr int kEasingCount = 31;

// The value of curve `index` at t (0 <= t <= d normally; values outside are
// extrapolated by the same formula). t, d in milliseconds.
//   overshoot: back's overshoot s and elastic's amplitude a; 0 = the default
//              (s = 1.70158, a = c).
//   period:    elastic's period; 0 = the default (0.3 d, or 0.45 d in-out).
// A run of length d <= 0 is already over: it gives b + c.
double ease(int index, double t, double b, double c, double d, double overshoot = 0.0,
            double period = 0.0);

// The index of an easing name, compared bytewise ("none" is 0). Any other
// text, including the empty string, gives `unknown` (0 for tweens).
int easingIndex(std::string_view name, int unknown = kEaseNone);

// The script name of index 0..30 ("none", "easein_quad", ...); null for any
// other index.
const char* easingName(int index);

}  // namespace velkora
