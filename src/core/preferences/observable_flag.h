#pragma once

#include <QObject>

// A true/false value that tells its listeners when it changes (not when it is set to the
// value it already has). Settings switches bind to it.
class ObservableFlag final : public QObject {
    Q_OBJECT

public:
    explicit ObservableFlag(bool initial, QObject* parent = nullptr);

    [[nodiscard]] bool value() const { return value_; }
    void setValue(bool value);

signals:
    void valueChanged(bool value);

private:
    bool value_;
};
