// A contact card from a colleague's name, phone and username: whatever they hold, the card
// keeps its own lines and fields, and its file name stays one plain file name.
#include <cstdint>

#include "core/contacts/save_to_phone_contacts.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList parts = fuzz_input::fields(data, size, 3);
    const QString card = SaveToPhoneContacts::buildVcard(parts[0], parts[1], parts[2]);
    QStringList lines = card.split(u'\n');
    if (lines.last().isEmpty()) lines.removeLast();
    const bool note = !parts[2].trimmed().isEmpty();
    if (lines.size() != (note ? 7 : 6)) fuzz_input::fail("line count", card);
    const QStringList prefixes{"BEGIN:VCARD", "VERSION:3.0", "FN:", "N:", "TEL;TYPE=CELL,VOICE:"};
    for (int i = 0; i < prefixes.size(); ++i) {
        if (!lines[i].startsWith(prefixes[i])) fuzz_input::fail("field order", card);
    }
    if (note && !lines[5].startsWith(QLatin1String("NOTE:"))) fuzz_input::fail("note", card);
    if (lines.last() != QLatin1String("END:VCARD")) fuzz_input::fail("end", card);
    if (card.contains(u'\r')) fuzz_input::fail("carriage return", card);

    const QString slug = SaveToPhoneContacts::slug(parts[0]);
    if (slug.contains(u'/') || slug.contains(QChar(0)) || slug == QLatin1String("..") ||
        slug == QLatin1String("."))
        fuzz_input::fail("file name", slug);
    return 0;
}
