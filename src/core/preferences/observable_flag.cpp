/*
 * Holds a boolean and emits only on a real change, after storing it.
 */
#include "core/preferences/observable_flag.h"

ObservableFlag::ObservableFlag(bool initial, QObject* parent) : QObject(parent), value_(initial) {}

void ObservableFlag::setValue(bool value) {
    if (value_ == value) return;
    value_ = value;
    emit valueChanged(value_);
}
