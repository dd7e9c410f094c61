/*
 * Passes each folder request on to a DesktopFolders built on a QTemporaryDir, so each fake has its
 * own root.
 */
#pragma once

#include <QTemporaryDir>

#include "platform/desktop_folders.h"
#include "platform/folders.h"

namespace platform {

// The desktop folders under a temporary folder that goes away with the fake.
class FakeFolders final : public Folders {
public:
    FakeFolders();

    [[nodiscard]] QString root() const { return root_.path(); }

    [[nodiscard]] QString temporary() const override { return folders_.temporary(); }
    [[nodiscard]] QString cache() const override { return folders_.cache(); }
    [[nodiscard]] QString appData() const override { return folders_.appData(); }
    [[nodiscard]] QString appConfig() const override { return folders_.appConfig(); }
    [[nodiscard]] QString documents() const override { return folders_.documents(); }
    [[nodiscard]] QString pictures() const override { return folders_.pictures(); }

private:
    // Must stay declared before folders_: members are initialised in declaration order, and the
    // constructor reads root_.path() to build folders_.
    QTemporaryDir root_;
    DesktopFolders folders_;
};

}  // namespace platform
