// Files shared into the program (paths and file: URLs from another program), their names,
// MIME types and attachment kinds: a name is never empty and never names a folder.
#include <cstdint>

#include "core/sharing/incoming_share_service.h"
#include "features/chat/composer_rules.h"
#include "fuzz_input.h"
#include "platform/desktop_share_intake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList locations = fuzz_input::text(data, size).split(u'\n');
    const QList<platform::SharedItem> items = platform::DesktopShareIntake::itemsFor(locations);
    if (items.size() != locations.size()) fuzz_input::fail("items");
    for (const IncomingShareFile& file : IncomingShareService::toIncoming(items)) {
        if (file.name.isEmpty() || file.name.contains(u'/') || file.name == QLatin1String("..") ||
            file.name == QLatin1String("."))
            fuzz_input::fail("name", file.name);
        const QString ext = ComposerRules::extensionOf(file.name);
        if (ext.contains(u'.')) fuzz_input::fail("extension", ext);
        if (ComposerRules::mimeForExt(ext).isEmpty()) fuzz_input::fail("mime", ext);
        (void)ComposerRules::droppedFileKind(file.name);
    }
    return 0;
}
