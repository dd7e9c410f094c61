#pragma once

#include <QObject>

#include "base/subscription.h"

namespace ui {
class Navigator;
}

// Takes the window back to the start route when the member is signed out from outside the
// screens (this computer unlinked from the phone, the account deleted elsewhere), so that
// the pairing screen shows instead of a home screen nobody can use. Lives on the navigator.
class SignedOutReturn final : public QObject {
    Q_OBJECT
public:
    explicit SignedOutReturn(ui::Navigator& navigator);

private:
    ui::Navigator& navigator_;
    bool member_ = false;
    base::Subscription auth_;
};
