/*
 * Builds the four exposure properties as enumerations and puts them into the camera's property
 * map, where one already present under the same code is replaced. SetExposureBiasForm later
 * switches the bias entry between a range and that enumeration, and both directions keep the
 * current value valid for the new form.
 */
#include "testing/ptpip/exposure_properties.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace veltrop::ptpip {
namespace {

// Thirds of a stop in thousandths, rounded: 1/3 is 333 and 2/3 is 667. Built once and shared by
// the initial property and the switch back to an enumeration.
const std::vector<int64_t>& BiasThirds() {
  static const std::vector<int64_t> thirds = {-3000, -2667, -2333, -2000, -1667, -1333, -1000,
                                              -667,  -333,  0,     333,   667,   1000,  1333,
                                              1667,  2000,  2333,  2667,  3000};
  return thirds;
}

// The value becomes both the current and the factory setting and is not checked against the
// choices, so callers must pass one of them.
Property Enumeration(uint16_t code, uint16_t type, int64_t value, std::vector<int64_t> choices) {
  Property p;
  p.code = code;
  p.type = type;
  p.number = p.factory_number = value;
  p.form = 2;
  p.numbers = std::move(choices);
  return p;
}

}  // namespace

void AddExposureProperties(std::map<uint16_t, Property>& properties) {
  const Property added[] = {
      Enumeration(prop::kFNumber, type::kUint16, 400,
                  {280, 320, 350, 400, 450, 500, 560, 630, 710, 800, 900, 1000, 1100, 1300, 1400,
                   1600, 1800, 2000, 2200}),
      Enumeration(prop::kExposureTime, type::kUint32, 80,
                  {10, 20, 40, 80, 166, 333, 666, 1250, 2500, 5000, 10000, 20000, 40000, 80000,
                   150000, 300000}),
      Enumeration(prop::kExposureProgramMode, type::kUint16, 2, {1, 2, 3, 4}),
      Enumeration(prop::kExposureBiasCompensation, type::kInt16, 0, BiasThirds()),
  };
  for (const Property& p : added) properties[p.code] = p;
}

bool SetExposureBiasForm(Property& bias, std::string_view form) {
  if (form == "range") {
    bias.form = 1;
    bias.low = -3000;
    bias.high = 3000;
    bias.step = 500;
    // 1000 is a multiple of 500 and stays; 333 is not on the range's steps and becomes 0.
    if (bias.number % 500 != 0) bias.number = 0;
  } else if (form == "enum") {
    bias.form = 2;
    bias.numbers = BiasThirds();
    // The reverse case: 500 was valid in the range but is not a third, so it becomes 0, while 1000
    // is in both forms and stays.
    if (std::find(bias.numbers.begin(), bias.numbers.end(), bias.number) == bias.numbers.end()) {
      bias.number = 0;
    }
  } else {
    return false;
  }
  return true;
}

std::optional<uint16_t> ExposurePropertyCode(std::string_view name) {
  constexpr std::pair<std::string_view, uint16_t> kNames[] = {
      {"f-number", prop::kFNumber},
      {"shutterspeed", prop::kExposureTime},
      {"expprogram", prop::kExposureProgramMode},
      {"exposurecompensation", prop::kExposureBiasCompensation}};
  for (const auto& [known, code] : kNames) {
    if (name == known) return code;
  }
  return std::nullopt;
}

}  // namespace veltrop::ptpip
