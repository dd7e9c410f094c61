#pragma once

#include <QObject>

// Whether the operating system prefers a dark appearance, and when that changes: what the
// "system" theme mode follows. The program provides the desktop one; everywhere else (tests,
// renders) a fixed light one stands in.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    ~SystemAppearance() override = default;

    [[nodiscard]] static SystemAppearance& instance();

    [[nodiscard]] virtual bool prefersDark() const = 0;

signals:
    void changed();
};

// A fixed answer that tests can change.
class FixedSystemAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit FixedSystemAppearance(bool dark = false) : dark_(dark) {}

    [[nodiscard]] bool prefersDark() const override { return dark_; }
    void setPrefersDark(bool dark);

private:
    bool dark_;
};
