/*
 * Edits the quality of whichever lossy format the format box shows, while a map holds the others
 * until they are stored. ToControl fills the map from the store, FollowFormat swaps the box's
 * value on each change of format, and FromControl writes the map back. The value 0 stands for the
 * format's own default throughout.
 */
#include "ui/quality_box.h"

#include <QComboBox>

#include <algorithm>

#include "conversion/format_table.h"
#include "conversion/output_options.h"

namespace pictavor {

QualityBox::QualityBox(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 100);
    setAccessibleName(tr("Quality"));
    setToolTip(
        tr("1 (smallest file) to 100 (best picture) for JPEG, WebP, AVIF, HEIC and JPEG XL; "
           "Default leaves each format its own"));
    setAccessibleDescription(toolTip());
    SetFormatDefault(0);
}

void QualityBox::SetFormatDefault(std::int32_t quality) {
    formatDefault_ = quality;
    setSpecialValueText(quality > 0 ? tr("Default (%1)").arg(quality) : tr("Default"));
    setEnabled(quality > 0);
}

void QualityBox::stepBy(int steps) {
    // With a default of 75, one step up from 0 gives 76 and one down 74; a default of 95 plus 10
    // stops at 100.
    if (value() == 0 && formatDefault_ > 0 && steps != 0) {
        setValue(std::clamp(formatDefault_ + steps, 1, 100));
        return;
    }
    QSpinBox::stepBy(steps);
}

// At its minimum the base class would refuse the step down, and stepBy would not be reached for
// it.
QAbstractSpinBox::StepEnabled QualityBox::stepEnabled() const {
    // From the default both ways lead to a number.
    if (value() == 0 && formatDefault_ > 0) {
        return StepUpEnabled | StepDownEnabled;
    }
    return QSpinBox::stepEnabled();
}

void QualitySetting::Attach(SettingsContainer& container, QualityBox* box, QComboBox* format) {
    container_ = &container;
    box_ = box;
    format_ = format;
    container.Append(*this);
    QObject::connect(format, &QComboBox::currentIndexChanged, box, [this] { FollowFormat(); });
}

std::uint32_t QualitySetting::ChosenFormatCode() const {
    if (!format_ || format_->currentIndex() < 0) {
        return 0;
    }
    // The format box's rows must keep the order of the format table, as the index is used for
    // both.
    const std::uint32_t code =
        FormatTable::Instance().Row(static_cast<std::size_t>(format_->currentIndex())).Type;
    return QualitySettingOf(code).empty() ? 0 : code;
}

void QualitySetting::ToControl() {
    for (const std::uint32_t code : FormatsWithQuality()) {
        values_[code] = container_->Store().Number(QualitySettingOf(code));
    }
    // Loading the format box may already have run FollowFormat; 0 keeps the next call from writing
    // the box's old value over the one just loaded.
    shown_ = 0;
    FollowFormat();
}

void QualitySetting::FromControl() {
    FollowFormat();  // takes the value shown
    for (const auto& [code, value] : values_) {
        container_->Store().Number(QualitySettingOf(code), value);
    }
}

void QualitySetting::FollowFormat() {
    if (!box_) {
        return;
    }
    // The old format's value must be taken before the box is changed for the new one.
    if (shown_ != 0) {
        values_[shown_] = static_cast<std::uint32_t>(box_->value());
    }
    shown_ = ChosenFormatCode();
    box_->SetFormatDefault(DefaultQualityOf(shown_));
    // A value out of range (a hand-edited file) shows as the default.
    const std::uint32_t value = shown_ != 0 ? values_[shown_] : 0;
    box_->setValue(value <= 100 ? static_cast<int>(value) : 0);
}

}  // namespace pictavor
