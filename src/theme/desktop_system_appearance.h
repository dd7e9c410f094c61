#pragma once

#include <qcoro/qcorotask.h>

#include <QDBusVariant>

#include "theme/system_appearance.h"

// The desktop's colour-scheme preference from the settings portal ("prefer dark" is 1),
// followed live through its change signal. Without a portal, the platform palette the
// program started with decides.
class DesktopSystemAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    // `startPaletteDark`: the platform palette's verdict, read before the theme is applied.
    explicit DesktopSystemAppearance(bool startPaletteDark);

    [[nodiscard]] bool prefersDark() const override { return dark_; }

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QCoro::Task<> readPortal();
    void set(bool dark);

    bool dark_;
};
