#pragma once
// One plug-in parameter: its range, shape, stepping, list texts and its current value.
// The value is a lock-free atomic: the main thread stores it, the audio thread reads it for
// snapshots. Every stored value is finite and within [min, max].

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iplug {

class IParam;

// Maps a normalised position in [0, 1] to a plain value and back, for one parameter's range.
struct Shape {
  virtual ~Shape() = default;
  virtual std::unique_ptr<Shape> Clone() const = 0;
  virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
  virtual double ValueToNormalized(double value, const IParam& param) const = 0;
};

struct ShapeLinear : Shape {
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(*this); }
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;
};

// value = min · (max/min)^n; needs min > 0.
struct ShapeExp : Shape {
  std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeExp>(*this); }
  double NormalizedToValue(double normalized, const IParam& param) const override;
  double ValueToNormalized(double value, const IParam& param) const override;
};

class IParam {
 public:
  enum EParamType { kTypeNone, kTypeBool, kTypeEnum, kTypeDouble };
  enum EParamUnit { kUnitCustom };
  enum EFlags { kFlagsNone = 0 };
  using DisplayFunc = std::function<void(double value, std::string& text)>;

  struct DisplayText {
    double value;
    std::string text;
  };

  IParam();
  ~IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void InitDouble(const char* name, double defaultValue, double minVal, double maxVal, double step,
                  const char* label = "", int flags = kFlagsNone, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);
  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = kFlagsNone,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  void InitEnum(const char* name, int defaultValue, std::initializer_list<const char*> texts,
                int flags = kFlagsNone, const char* group = "");

  EParamType Type() const { return mType; }
  const char* GetName() const { return mName; }
  double GetDefault() const { return mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetStep() const { return mStep; }
  bool GetStepped() const { return mStepped; }
  const Shape& GetShape() const { return *mShape; }

  // Rounds a stepped value half away from zero to its step, then clamps to [min, max].
  // A value that is not finite becomes the default.
  double Constrain(double value) const;
  // Constrains, applies the shape and clamps to [0, 1].
  double ToNormalized(double value) const;
  // Applies the shape, rounds a stepped value, clamps to [min, max]. A position that is not
  // finite gives the default; others are clamped to [0, 1] first.
  double FromNormalized(double normalized) const;

  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }
  double GetNormalized() const { return ToNormalized(Value()); }
  // Stores the constrained value (atomic exchange).
  void Set(double value) { mValue.exchange(Constrain(value), std::memory_order_release); }
  void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
  void SetToDefault() { Set(mDefault); }

  // List texts in order with their values; empty for real parameters.
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  bool HasDisplayTexts() const { return !mDisplayTexts.empty(); }
  const char* GetDisplayText(int index) const;
  double GetDisplayTextValue(int index) const;
  void TrimDisplayTexts() { mDisplayTexts.shrink_to_fit(); }

  // The framework's own text of a plain value: the display function when one is installed,
  // else the list text of the rounded value, else the value with the step's decimals.
  void GetDisplay(double value, std::string& text) const;

 private:
  void Init(EParamType type, const char* name, double defaultValue, double minVal, double maxVal,
            double step, bool stepped, const Shape& shape);

  EParamType mType = kTypeNone;
  char mName[32] = {};
  double mDefault = 0.0;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  bool mStepped = false;
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunc;
  std::vector<DisplayText> mDisplayTexts;
  std::atomic<double> mValue{0.0};
  static_assert(std::atomic<double>::is_always_lock_free, "parameter values must be lock-free");
};

}  // namespace iplug
