#pragma once
// Host value texts of the parameters: one string per plain value, such as "-6.0 dB".
// Independent of the process locale: a host may set a locale with a decimal comma.

#include <string>

namespace iplug {
class IParam;
}

namespace orvane::text {

enum class Unit : int { Plain = 0, Db = 1, Percent = 2, Hz = 3, Ms = 4, Ratio = 5 };

// The unit of parameter id's value.
Unit unitOf(int id);

// The host text of a plain value in the given unit ("∞:1" in UTF-8 for the top ratio).
std::string format(Unit unit, double value);

// The host text of a plain value of parameter id: reals by `format`, switches and lists by the
// text of the entry at the value rounded half away from zero (empty when there is none).
std::string paramText(int id, const iplug::IParam& param, double value);

}  // namespace orvane::text
