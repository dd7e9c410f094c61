#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <optional>

#include "backend/local/local_functions.h"
#include "backend/value.h"

namespace backend::local {

class LocalFirestore;

// Registers every function of the stand-in on a new registry. Add a line there for a new one.
void registerBuiltInFunctions(LocalFunctions& functions);

// "approveDeviceLink": the member's phone approves a desktop's pairing request.
// Arguments "requestId" (optional) and "code" (optional, but one of them is needed).
QCoro::Task<Fields> approveDeviceLink(FunctionContext context, Fields arguments);
// "describeDeviceLink": the phone asks which device waits behind a code before approving
// it; same arguments and failures as "approveDeviceLink". Answers "requestId",
// "deviceName" and "platform".
QCoro::Task<Fields> describeDeviceLink(FunctionContext context, Fields arguments);

// "generateOfficePreviewNow": converts a message's office attachment to PDF and stores the
// PDF's URL in the message's "previewUrl". Arguments "chatId" and "messageId"; the message and
// its file are read with the caller's rights; answers "unavailable" on a computer without a
// converter.
QCoro::Task<Fields> generateOfficePreviewNow(FunctionContext context, Fields arguments);
// The converter program it runs: an office suite found on the PATH, unless set here (an
// empty text: none). Tests use this to run with and without one.
[[nodiscard]] QString officeConverterProgram();
void setOfficeConverterProgram(std::optional<QString> program);
// Converts an office document (its bytes and its extension) to PDF with `program`, inside the
// sandbox (base::Sandbox) with these limits; refused ("unavailable") where it cannot start.
QCoro::Task<QByteArray> convertToPdf(QByteArray original, QString ext, QString program);
struct OfficeConversionLimits {
    std::chrono::milliseconds time{120000};
    qint64 memoryBytes = 2LL << 30;
};
void setOfficeConversionLimits(OfficeConversionLimits limits);

// "convertStoragePathToPdf": a slide deck uploaded under meetings/{meetingId}/presentations/
// as a PDF every room can render. Arguments "storagePath" and "meetingId"; answers
// "previewUrl". Only members who may present; a PDF is answered as it is, an office deck is
// converted ("failed-precondition" without a converter).
QCoro::Task<Fields> convertStoragePathToPdf(FunctionContext context, Fields arguments);

// Pending pairing requests whose time has passed become "expired" (so that nothing waits on
// them for ever); the number marked.
QCoro::Task<int> sweepExpiredLinkRequests(LocalFirestore& admin);

// "deleteGroup": an admin deletes a group for everyone. Argument "chatId". Marks the chat
// deleted with no members, then removes its messages, typing marks, member documents and
// stored files (attachments and photo).
QCoro::Task<Fields> deleteGroup(FunctionContext context, Fields arguments);

// "deleteMessageForEveryone": the sender deletes a message for everyone. Arguments "chatId"
// and "messageId". Leaves the message its placeholder ("isDeleted" without text, file or
// previews), replaces the text in the chat's summary and in replies quoting it, and removes
// its stored files in the chat's own folders that no other message refers to.
QCoro::Task<Fields> deleteMessageForEveryone(FunctionContext context, Fields arguments);

}  // namespace backend::local
