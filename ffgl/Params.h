// Host parameters of the quickstart layer: ranged floats and options. A
// parameter's name is also the name of the uniform that carries its value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/Abi.h"

namespace ffglqs {

class Param {
 public:
  virtual ~Param() = default;

  const std::string& GetName() const { return name_; }
  const std::string& GetDisplayName() const { return displayName_; }
  void SetDisplayName(std::string name) { displayName_ = std::move(name); }
  uint32_t GetType() const { return type_; }

  float GetValue() const { return value_; }
  // Stores a host value; answers false (value unchanged) for input that is
  // not a number.
  virtual bool SetValue(float value) = 0;
  virtual float GetDefault() const = 0;
  virtual float GetRangeMin() const { return 0.f; }
  virtual float GetRangeMax() const { return 1.f; }

  virtual uint32_t GetNumElements() const { return 0; }
  virtual const char* GetElementName(uint32_t) const { return nullptr; }
  virtual bool GetElementValue(uint32_t, float*) const { return false; }
  virtual bool SetElementValue(uint32_t, float) { return false; }

  // Text shown by the host for the current value.
  virtual void FormatDisplay(char* out, size_t size) const;

 protected:
  Param(std::string name, uint32_t type)
      : name_(name), displayName_(std::move(name)), type_(type) {}
  float value_ = 0.f;

 private:
  std::string name_;
  std::string displayName_;
  uint32_t type_;
};

struct Range {
  float min;
  float max;
};

// A float in the units of its range; host values are kept within the range.
class ParamRange : public Param {
 public:
  static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, Range range);
  ParamRange(std::string name, float defaultValue, Range range);

  bool SetValue(float value) override;
  float GetDefault() const override { return default_; }
  float GetRangeMin() const override { return range_.min; }
  float GetRangeMax() const override { return range_.max; }

 private:
  Range range_;
  float default_;
};

// A list of labels; the value is the index of the chosen label.
class ParamOption : public Param {
 public:
  struct Option {
    std::string label;
    float value = 0.f;
  };
  using Options = std::vector<Option>;

  static std::shared_ptr<ParamOption> Create(std::string name, Options options,
                                             uint32_t defaultIndex = 0);
  ParamOption(std::string name, Options options, uint32_t defaultIndex);

  bool SetValue(float value) override;
  float GetDefault() const override { return float(defaultIndex_); }
  float GetRangeMin() const override { return 0.f; }
  float GetRangeMax() const override { return options_.empty() ? 0.f : float(options_.size() - 1); }
  uint32_t GetNumElements() const override { return uint32_t(options_.size()); }
  const char* GetElementName(uint32_t element) const override;
  bool GetElementValue(uint32_t element, float* value) const override;
  bool SetElementValue(uint32_t element, float value) override;
  void FormatDisplay(char* out, size_t size) const override;

 private:
  Options options_;
  uint32_t defaultIndex_;
};

}  // namespace ffglqs
