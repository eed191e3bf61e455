#include "ffgl/Params.h"

#include <cmath>
#include <cstdio>

namespace ffglqs {

void Param::FormatDisplay(char* out, size_t size) const {
  std::snprintf(out, size, "%.3f", double(value_));
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue, Range range) {
  return std::make_shared<ParamRange>(std::move(name), defaultValue, range);
}

ParamRange::ParamRange(std::string name, float defaultValue, Range range)
    : Param(std::move(name), ffgl::kTypeStandard), range_(range), default_(defaultValue) {
  value_ = defaultValue;
}

bool ParamRange::SetValue(float value) {
  if (std::isnan(value)) return false;
  // Out-of-range and infinite host values are held at the range ends: every
  // consumer (shaders, springs, time constants) is built for the range only.
  const float lo = std::fmin(range_.min, range_.max);
  const float hi = std::fmax(range_.min, range_.max);
  value_ = std::fmin(std::fmax(value, lo), hi);
  return true;
}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, Options options,
                                                 uint32_t defaultIndex) {
  return std::make_shared<ParamOption>(std::move(name), std::move(options), defaultIndex);
}

ParamOption::ParamOption(std::string name, Options options, uint32_t defaultIndex)
    : Param(std::move(name), ffgl::kTypeOption),
      options_(std::move(options)),
      defaultIndex_(defaultIndex < options_.size() ? defaultIndex : 0) {
  value_ = float(defaultIndex_);
}

bool ParamOption::SetValue(float value) {
  if (std::isnan(value)) return false;
  // The host sends the element value of the chosen label, 0 .. n - 1; a value
  // whose integer part names no label selects the first one.
  if (std::isfinite(value) && value >= 0.f && value < float(options_.size())) {
    value_ = std::floor(value);
  } else {
    value_ = 0.f;
  }
  return true;
}

const char* ParamOption::GetElementName(uint32_t element) const {
  return element < options_.size() ? options_[element].label.c_str() : nullptr;
}

bool ParamOption::GetElementValue(uint32_t element, float* value) const {
  if (element >= options_.size() || !value) return false;
  // Hosts choose an option by sending its position.
  *value = float(element);
  return true;
}

bool ParamOption::SetElementValue(uint32_t element, float value) {
  if (element >= options_.size() || std::isnan(value)) return false;
  options_[element].value = value;
  return true;
}

void ParamOption::FormatDisplay(char* out, size_t size) const {
  const size_t index = size_t(value_);
  std::snprintf(out, size, "%s", index < options_.size() ? options_[index].label.c_str() : "");
}

}  // namespace ffglqs
