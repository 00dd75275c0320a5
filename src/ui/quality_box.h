#pragma once

#include <QPointer>
#include <QSpinBox>

#include <cstdint>
#include <map>

#include "ui/ui_setting.h"

class QComboBox;

namespace pictavor {

// The quality of a lossy format, 1-100, or "Default (N)" at 0: the format's
// own default, N on the same scale. Stepping from the default starts at N,
// so one press of an arrow key moves one step away from what the encoder
// would use.
class QualityBox : public QSpinBox {
    Q_OBJECT

  public:
    explicit QualityBox(QWidget* parent = nullptr);

    // The default shown at 0; 0 for a format without a quality (disabled).
    void SetFormatDefault(std::int32_t quality);
    void stepBy(int steps) override;

  protected:
    StepEnabled stepEnabled() const override;

  private:
    std::int32_t formatDefault_ = 0;
};

// Binds a QualityBox to the quality settings of all lossy formats: it shows
// and edits the quality of the format chosen in the format box, and keeps
// the others, so each format remembers its own.
class QualitySetting : public AUISetting {
  public:
    // Appends the setting to the container; the format box's setting must be
    // attached before it, so that it is loaded first.
    void Attach(SettingsContainer& container, QualityBox* box, QComboBox* format);

    void ToControl() override;
    void FromControl() override;
    // The format box shows another format: keeps the value shown for the
    // one before and shows that of the new one.
    void FollowFormat();

  private:
    std::uint32_t ChosenFormatCode() const;

    SettingsContainer* container_ = nullptr;
    QPointer<QualityBox> box_;
    QPointer<QComboBox> format_;
    std::map<std::uint32_t, std::uint32_t> values_;  // per lossy format code
    std::uint32_t shown_ = 0;                        // the format code shown, 0: none
};

}  // namespace pictavor
