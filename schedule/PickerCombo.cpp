#include "schedule/PickerCombo.h"

#include <QLineEdit>

PickerCombo::~PickerCombo() = default;

QWidget* TextPickerCombo::control() const { return edit_; }
QString TextPickerCombo::text() const { return edit_->text(); }
void TextPickerCombo::setText(const QString& text) { edit_->setText(text); }
