#pragma once

#include <QString>

#include "platform/folders.h"

namespace platform {

// Where the desktop folders lie. standard() follows the XDG locations of this program,
// so a second instance started with other XDG locations keeps its own state.
struct FolderRoots {
    QString temporary;
    QString cache;
    QString appData;
    QString appConfig;
    QString documents;
    QString pictures;

    [[nodiscard]] static FolderRoots standard();
    // Every folder below `root` (tests).
    [[nodiscard]] static FolderRoots under(const QString& root);
};

class DesktopFolders final : public Folders {
public:
    explicit DesktopFolders(FolderRoots roots = FolderRoots::standard());

    [[nodiscard]] QString temporary() const override;
    [[nodiscard]] QString cache() const override;
    [[nodiscard]] QString appData() const override;
    [[nodiscard]] QString appConfig() const override;
    [[nodiscard]] QString documents() const override;
    [[nodiscard]] QString pictures() const override;

private:
    const FolderRoots roots_;
};

}  // namespace platform
