// Every record's fromDoc on any document the store can hold (the input is a stored blob):
// a field of another kind fails with RecordFormatError and nothing else.
#include <cstdint>

#include "backend/local/codec.h"
#include "backend/snapshots.h"
#include "base/environment.h"
#include "core/firestore/field_reader.h"
#include "core/firestore/fs_announcement.h"
#include "core/firestore/fs_call.h"
#include "core/firestore/fs_chat.h"
#include "core/firestore/fs_event.h"
#include "core/firestore/fs_meeting.h"
#include "core/firestore/fs_message.h"
#include "core/firestore/fs_status.h"
#include "core/firestore/fs_user.h"
#include "fuzz_input.h"

namespace {

// Decodes one blob into fields, wraps them in a snapshot and hands that same snapshot to each
// record reader in turn. RecordFormatError is caught per reader, so one refusal does not keep the
// next from running. Any other exception leaves the entry point and ends the process as a finding.
template <typename Decode>
void readAs(const backend::DocumentSnapshot& doc, Decode decode) {
    try {
        (void)decode(doc);
    } catch (const RecordFormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static base::Environment env;
    backend::Fields fields;
    try {
        fields = backend::local::decodeFields(
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const backend::BackendError&) {
        // A blob the codec refuses holds no document, so there is nothing for the readers to try.
        return 0;
    }
    const backend::DocumentSnapshot doc(nullptr, QStringLiteral("c/d1"), fields, 1);
    readAs(doc, FsUser::fromDoc);
    readAs(doc, FsChat::fromDoc);
    // This reader also takes a chat id, so the lambda supplies a fixed one to fit the
    // single-argument call in readAs.
    readAs(doc, [](const backend::DocumentSnapshot& d) {
        return FsMessage::fromDoc(d, QStringLiteral("chat1"));
    });
    readAs(doc, FsCall::fromDoc);
    readAs(doc, FsStatus::fromDoc);
    readAs(doc, FsEvent::fromDoc);
    readAs(doc, FsAnnouncement::fromDoc);
    readAs(doc, FsMeeting::fromDoc);
    readAs(doc, MeetingParticipant::fromDoc);
    readAs(doc, JoinRequest::fromDoc);
    return 0;
}
