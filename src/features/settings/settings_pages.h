#pragma once

#include <QString>
#include <functional>

class QWidget;

// The pages of other parts of the program that the settings pages open without a path (the
// QR card and the privacy pages). The router fills them; a page not built yet is the
// router's placeholder.
struct SettingsPages final {
    using Build = std::function<QWidget*()>;
    Build myQr;
    Build blockedUsers;
    Build profilePhotoPrivacy;
    Build lastSeenPrivacy;
    Build statusPrivacy;
};
