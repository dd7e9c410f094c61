/*
 * Follows attachments through UploadCoordinator: a placeholder message, progress writes, then the
 * finished attachment, along with failure, retry, cancel and recovery after a restart. Outcomes
 * are read from outside the coordinator, messages and chats through admin access and objects
 * through the backend's storage. ProgressRecorder listens inside the store's rules and notes the
 * progress writes that are let through. Where timing matters, HeldStorage hands out HeldUpload
 * tasks that stand still until the test reports, fails or completes them; holdUploads has to come
 * before the start of such an upload, since it puts a new coordinator in place.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/local/engine.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/local/local_storage.h"
#include "backend/local/ruleset.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/promise.h"
#include "core/firestore/chats_repo.h"
#include "core/uploads/upload_coordinator.h"
#include "testing/photo_fixture.h"
#include "testing/qt_print.h"
#include "testing/test_environment.h"
#include "testing/wait.h"

using namespace std::chrono_literals;
using backend::Fields;
using backend::Value;
using testing_support::await;
using testing_support::pump;
using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// The "uploadProgress" of every message update the store lets through, in order.
class ProgressRecorder final : public backend::local::Rules {
public:
    explicit ProgressRecorder(std::shared_ptr<const backend::local::Rules> inner)
        : inner_(std::move(inner)) {}

    // Asks the wrapped rules first and returns their answer unchanged, so recording never alters
    // what is allowed. A write counts only if it changes uploadProgress and leaves uploadStatus
    // alone. A retry that moves the status from failed to uploading and the progress back to 0 is
    // therefore not in the list, nor is the final write that removes the status.
    [[nodiscard]] bool allows(const backend::local::RuleRequest& r) const override {
        const bool ok = inner_->allows(r);
        if (ok && r.access == backend::local::Access::Update && r.after && r.before &&
            r.path.contains(QLatin1String("/messages/")) &&
            r.after->value(QStringLiteral("uploadStatus")) ==
                r.before->value(QStringLiteral("uploadStatus")) &&
            !(r.after->value(QStringLiteral("uploadProgress")) ==
              r.before->value(QStringLiteral("uploadProgress")))) {
            progress_->append(r.after->value(QStringLiteral("uploadProgress")).toDouble());
        }
        return ok;
    }
    [[nodiscard]] QList<double> progress() const { return *progress_; }
    void clear() const { progress_->clear(); }

private:
    std::shared_ptr<const backend::local::Rules> inner_;
    // Held through a pointer so that the const methods allows and clear can still change the list:
    // const covers the pointer here, not what it points to.
    std::shared_ptr<QList<double>> progress_ = std::make_shared<QList<double>>();
};

// Takes the task and the promise by value, so the coroutine keeps both alive while it is
// suspended. A failure of the real upload is passed on as it is, so whoever waits on the held
// upload sees the storage's own error and nothing escapes from the detached run.
QCoro::Task<> forward(std::shared_ptr<backend::UploadTask> real, base::Promise<QString> promise) {
    try {
        promise.resolve(co_await real->result());
    } catch (...) {
        promise.reject(std::current_exception());
    }
}

// An upload the test drives: progress reports, failure, or completion into the real storage.
class HeldUpload final : public backend::UploadTask {
public:
    // Stores what it is given and starts nothing. In each initialiser the name outside the
    // parentheses is the member and the one inside is the parameter of the same name.
    HeldUpload(backend::Storage& inner, QString path, std::optional<QString> file, QByteArray bytes,
               backend::UploadMetadata metadata)
        : path(std::move(path)),
          file(std::move(file)),
          bytes(std::move(bytes)),
          metadata(std::move(metadata)),
          inner_(inner) {}

    // Keeps one callback, so a later registration replaces the earlier one. Reports made before
    // there is a callback are dropped by report.
    void onProgress(std::function<void(const backend::UploadProgress&)> callback) override {
        progress_ = std::move(callback);
    }
    void cancel() override {
        // Counts every call, also one that comes after the outcome is settled, so a test can tell
        // that an upload was stopped exactly once.
        ++cancels;
        fail(QStringLiteral("cancelled"), QStringLiteral("User canceled the upload/download."));
    }
    QCoro::Task<QString> result() override {
        // The copy lives in the coroutine and shares its outcome with result_, so after resuming
        // nothing needs to be read from this object.
        base::Promise<QString> p = result_;
        co_return co_await p;
    }

    void report(qint64 sent, qint64 total) {
        if (progress_) progress_(backend::UploadProgress{sent, total});
    }
    void fail(const QString& code, const QString& text) {
        result_.reject(std::make_exception_ptr(backend::BackendError(code, text)));
    }
    // Stores the content for real; the result follows once the storage has it.
    void complete() {
        auto real =
            file ? inner_.putFile(path, *file, metadata) : inner_.putData(path, bytes, metadata);
        // Returns before the storage has finished, so a test that calls complete still has to wait
        // for the message to change.
        base::runDetached(forward(real, result_), QString());
    }

    const QString path;
    // Tells the two kinds of upload apart: set for putFile, where bytes is empty, and unset for
    // putData, where bytes carries the content. complete chooses the real call by it.
    const std::optional<QString> file;
    const QByteArray bytes;
    const backend::UploadMetadata metadata;
    int cancels = 0;

private:
    backend::Storage& inner_;
    std::function<void(const backend::UploadProgress&)> progress_;
    base::Promise<QString> result_;
};

// The embedded storage with every upload held for the test to drive.
class HeldStorage final : public backend::Storage {
public:
    explicit HeldStorage(backend::Storage& inner) : inner_(inner) {}

    std::shared_ptr<backend::UploadTask> putFile(QString objectPath, QString localFile,
                                                 backend::UploadMetadata metadata) override {
        // Each put adds a new task at the end, so the position in the list is the order of the
        // calls. A retry shows up as the next entry, and a refused upload as no entry.
        uploads.append(
            std::make_shared<HeldUpload>(inner_, objectPath, localFile, QByteArray(), metadata));
        return uploads.last();
    }
    std::shared_ptr<backend::UploadTask> putData(QString objectPath, QByteArray data,
                                                 backend::UploadMetadata metadata) override {
        uploads.append(
            std::make_shared<HeldUpload>(inner_, objectPath, std::nullopt, data, metadata));
        return uploads.last();
    }
    // From here on calls go straight to the embedded storage. Only the puts are held, so an object
    // can be found and read as usual once its upload has been completed.
    QCoro::Task<QString> downloadUrl(QString objectPath) override {
        return inner_.downloadUrl(objectPath);
    }
    [[nodiscard]] std::optional<QString> objectPathFromUrl(const QString& url) const override {
        return inner_.objectPathFromUrl(url);
    }
    [[nodiscard]] bool isStorageUrl(const QString& url) const override {
        return inner_.isStorageUrl(url);
    }
    QCoro::Task<QByteArray> getData(QString objectPath, qint64 maxBytes) override {
        return inner_.getData(objectPath, maxBytes);
    }
    QCoro::Task<backend::UploadMetadata> getMetadata(QString objectPath) override {
        return inner_.getMetadata(objectPath);
    }
    QCoro::Task<> deleteObject(QString objectPath) override {
        return inner_.deleteObject(objectPath);
    }

    // Shares ownership with the coordinator, so a test can still send late reports to a task, or
    // read its cancel count, after the coordinator has let go of it.
    QList<std::shared_ptr<HeldUpload>> uploads;

private:
    backend::Storage& inner_;
};

// Gives content that depends only on the size, so two calls with the same size compare equal. The
// values run 0, 31, 62 and so on and wrap at 251: index 9 gives 279 % 251 = 28. The sequence
// repeats after 251 bytes, so chunks that are swapped or missing are likely to show.
QByteArray pattern(int size) {
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) out[i] = char(i * 31 % 251);
    return out;
}

class UploadsTest : public ::testing::Test {
protected:
    // The recorder is installed before the first document is written. Bob signs in first because
    // the direct chat needs his uid, and the chat is then created by `t`, the environment the
    // instances belong to.
    void SetUp() override {
        t.backend().engine().setRules(rules);
        const QString bobUid = bob.signIn(QStringLiteral("+15550000002"));
        me = t.signIn(QStringLiteral("+15550000001"));
        chatId = await(ChatsRepo::instance().createOrGetDirect(bobUid)).id;
    }

    // Uploads go through the held storage from here on.
    HeldStorage& holdUploads() {
        // The coordinator gets a reference to the storage and not a share in it, so the fixture
        // keeps the held storage alive in its own member.
        held = std::make_shared<HeldStorage>(t.backend().storage());
        t.env().provide<UploadCoordinator>(std::make_shared<UploadCoordinator>(*held));
        return *held;
    }

    // Goes through admin access, so it can read the message whoever is signed in.
    Fields message(const QString& id) {
        return await(t.admin().doc(QStringLiteral("chats/%1/messages/%2").arg(chatId, id)).get())
            .data();
    }
    Fields chat() { return await(t.admin().doc(QStringLiteral("chats/") + chatId).get()).data(); }
    QString status(const QString& id) {
        return message(id).value(QStringLiteral("uploadStatus")).toString();
    }
    // The address marks completion because a finished message has no uploadStatus left to compare
    // with.
    bool isDone(const QString& id) { return message(id).contains(QStringLiteral("attachmentUrl")); }
    QString objectPathOf(const QString& url) {
        return t.backend().storage().objectPathFromUrl(url).value_or(QString());
    }
    // Returns as soon as the message id is known, while the transfer is still to come, so tests
    // wait with isDone. The default type is Doc: an Image would be decoded first, and the bytes
    // from pattern are no picture. That is why names such as "a.jpg" can be used with made-up
    // content.
    QString start(const QByteArray& bytes, const QString& name, FsMsgType type = FsMsgType::Doc,
                  const QString& mime = QStringLiteral("application/octet-stream")) {
        return await(UploadCoordinator::instance().startFromBytes(bytes, chatId, name, mime, type));
    }

    std::shared_ptr<ProgressRecorder> rules =
        std::make_shared<ProgressRecorder>(backend::local::communityRules());
    // Bob first: the newest environment is the current one, and `t` is the one under test.
    TestEnvironment bob;
    TestEnvironment t{bob};
    std::shared_ptr<HeldStorage> held;
    QString me;
    QString chatId;
};

TEST_F(UploadsTest, PlaceholderThenProgressThenTheCompletedAttachment) {
    {
        // Puts a field into the chat that the upload has no business with. It has to be there
        // after the summary is written, which shows that the summary is merged into the document
        // and does not replace it.
        const Fields deletedFor{
            {QStringLiteral("deletedFor"), QStringList{QStringLiteral("someone-else")}}};
        await(t.admin()
                  .doc(QStringLiteral("chats/") + chatId)
                  .set(deletedFor, backend::SetOptions::mergeFields()));
    }
    const QByteArray bytes = pattern(int(backend::local::LocalStorage::kChunkBytes * 4));
    const QString id = start(bytes, QStringLiteral("Scan report (2).pdf"), FsMsgType::Doc,
                             QStringLiteral("application/pdf"));

    // The placeholder and the summary are in the store before the first byte has gone.
    const Fields placeholder = message(id);
    // Compares the whole list of keys, so a surplus field fails the test just as a missing one
    // does. Order counts too, which is why the names stand in alphabetical order.
    EXPECT_EQ(
        QStringList(placeholder.keys()),
        (QStringList{"attachmentName", "attachmentSizeBytes", "createdAt", "isDeleted", "mimeType",
                     "senderId", "starredBy", "type", "uploadProgress", "uploadStatus"}));
    EXPECT_EQ(placeholder.value("senderId").toString(), me);
    EXPECT_EQ(placeholder.value("type").toString(), QStringLiteral("doc"));
    EXPECT_EQ(placeholder.value("attachmentName").toString(),
              QStringLiteral("Scan report (2).pdf"));
    EXPECT_EQ(placeholder.value("attachmentSizeBytes"), Value(qint64(bytes.size())));
    EXPECT_EQ(placeholder.value("mimeType").toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(placeholder.value("uploadStatus").toString(), QStringLiteral("uploading"));
    EXPECT_EQ(placeholder.value("uploadProgress"), Value(0.0));
    EXPECT_EQ(placeholder.value("starredBy"), Value(backend::Array{}));
    const Fields summary = chat();
    EXPECT_EQ(summary.value("lastMessageBody").toString(), QStringLiteral("📄 Document"));
    EXPECT_EQ(summary.value("lastMessageAt"), placeholder.value("createdAt"));
    EXPECT_EQ(summary.value("lastSenderId").toString(), me);
    EXPECT_EQ(summary.value("deletedFor"), Value(QStringList{QStringLiteral("someone-else")}));

    ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
    // Four chunks of a quarter each: every one grows the fraction by more than 0.05.
    EXPECT_EQ(rules->progress(), (QList<double>{0.25, 0.5, 0.75, 1.0}));
    // The 1.0 in the list came from a progress write of its own. The write that completed the
    // message also removed uploadStatus, so the recorder did not count it.
    const Fields done = message(id);
    EXPECT_EQ(done.value("uploadProgress"), Value(1.0));
    EXPECT_FALSE(done.contains(QStringLiteral("uploadStatus")));
    EXPECT_FALSE(done.contains(QStringLiteral("uploadError")));
    EXPECT_FALSE(done.contains(QStringLiteral("thumbnailUrl")));
    EXPECT_EQ(done.value("attachmentName").toString(), QStringLiteral("Scan report (2).pdf"));

    const QString path = objectPathOf(done.value("attachmentUrl").toString());
    // The space and both parentheses of the name each become an underscore, so "Scan report
    // (2).pdf" ends as "Scan_report__2_.pdf". The fixed 4 and the [89ab] are the version and
    // variant digits of a random UUID. The chat id is escaped so that it matches literally.
    const QRegularExpression shape(
        QStringLiteral(
            "^chat_attachments/%1/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
            "[0-9a-f]{12}-Scan_report__2_\\.pdf$")
            .arg(QRegularExpression::escape(chatId)));
    EXPECT_TRUE(shape.match(path).hasMatch()) << path.toStdString();
    EXPECT_FALSE(path.contains(id));  // the object's UUID is not the message id
    backend::Storage& storage = t.backend().storage();
    EXPECT_EQ(await(storage.getData(path, bytes.size())), bytes);
    const backend::UploadMetadata meta = await(storage.getMetadata(path));
    EXPECT_EQ(meta.contentType, QStringLiteral("application/pdf"));
    EXPECT_EQ(meta.customMetadata,
              (QMap<QString, QString>{{"uploaderUid", me},
                                      {"chatId", chatId},
                                      {"originalName", QStringLiteral("Scan report (2).pdf")},
                                      {"messageId", id}}));
}

TEST_F(UploadsTest, ChatSummaryNamesTheKindOfAttachment) {
    // Location and Contact have no label of their own and fall back to the plain "Attachment".
    const struct {
        FsMsgType type;
        const char* typeName;
        const char* label;
    } cases[] = {
        {FsMsgType::Image, "image", "📷 Photo"},
        {FsMsgType::Video, "video", "🎥 Video"},
        {FsMsgType::Doc, "doc", "📄 Document"},
        {FsMsgType::Dicom, "dicom", "🩻 DICOM scan"},
        {FsMsgType::Audio, "audio", "🎵 Audio"},
        {FsMsgType::Location, "location", "Attachment"},
        {FsMsgType::Contact, "contact", "Attachment"},
    };
    for (const auto& c : cases) {
        // An Image is decoded before it is sent and needs a real photo; for the other kinds any
        // 100 bytes will do.
        const QByteArray bytes =
            c.type == FsMsgType::Image ? testing_support::sidewaysPhotoWithPlace() : pattern(100);
        const QString id = start(bytes, QStringLiteral("x.bin"), c.type,
                                 QStringLiteral("application/octet-stream"));
        EXPECT_EQ(message(id).value("type").toString(), QString::fromUtf8(c.typeName));
        EXPECT_EQ(chat().value("lastMessageBody").toString(), QString::fromUtf8(c.label))
            << c.typeName;
        // Waiting inside the loop lets each upload end before the next one changes the same chat
        // summary, and leaves none running when the test is over.
        ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
    }
}

TEST_F(UploadsTest, ProgressIsWrittenEveryQuarterSecondOrEveryFivePercent) {
    HeldStorage& storage = holdUploads();
    const QString id = start(pattern(10), QStringLiteral("big.jpg"));
    ASSERT_EQ(storage.uploads.size(), 1);
    HeldUpload& upload = *storage.uploads.first();
    // The content has only 10 bytes. The written fraction comes from the reported numbers, 100,000
    // / 10,000,000 = 0.01, and not from the size of the content.
    const qint64 total = 10'000'000;
    upload.report(0, 0);  // no total yet: nothing to write
    for (qint64 sent = 100'000; sent <= 1'200'000; sent += 100'000)
        upload.report(sent, total);  // 1 % steps
    // The test clock stands still during these twelve reports, so only the five percent rule can
    // let a write through. The first report is written at once, the next at 6 % and then at 11 %;
    // 12 % is just one point further and is held back.
    EXPECT_EQ(rules->progress(), (QList<double>{0.01, 0.06, 0.11}));

    rules->clear();
    t.clock().advance(249ms);
    upload.report(1'210'000, total);  // 0.121: too soon and too little
    t.clock().advance(1ms);
    // The interval runs from the last write, the one at 0.11, and the skipped report does not
    // restart it: 249 + 1 = 250 ms. Writing 0.122 starts a new interval, so the report of 0.123 at
    // the same instant is dropped.
    upload.report(1'220'000, total);  // 250 ms after the last write
    upload.report(1'230'000, total);
    EXPECT_EQ(rules->progress(), (QList<double>{0.122}));
    EXPECT_EQ(status(id), QStringLiteral("uploading"));

    // An upload left running would outlive the test.
    upload.complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
}

TEST_F(UploadsTest, FailureIsShownAndRetrySendsTheSameContentUnderANewName) {
    HeldStorage& storage = holdUploads();
    const QByteArray bytes = pattern(5000);
    const QString id = start(bytes, QStringLiteral("ecg.pdf"));
    storage.uploads[0]->report(2500, 5000);
    storage.uploads[0]->fail(QStringLiteral("unavailable"),
                             QStringLiteral("The storage is unreachable."));
    // Lets the pending work run, so that the coordinator has seen the rejected result and written
    // the failure before the message is read.
    pump();
    Fields failed = message(id);
    EXPECT_EQ(failed.value("uploadStatus").toString(), QStringLiteral("failed"));
    EXPECT_TRUE(failed.value("uploadError")
                    .toString()
                    .contains(QLatin1String("The storage is unreachable.")));
    // 2500 of 5000 bytes were reported, and the failure keeps that fraction. Only the retry sets
    // it back to 0.
    EXPECT_EQ(failed.value("uploadProgress"), Value(0.5));

    await(UploadCoordinator::instance().retry(id));
    const Fields restarted = message(id);
    EXPECT_EQ(restarted.value("uploadStatus").toString(), QStringLiteral("uploading"));
    EXPECT_EQ(restarted.value("uploadProgress"), Value(0.0));
    EXPECT_FALSE(restarted.contains(QStringLiteral("uploadError")));
    // The retry reuses the message with its creation time, so the message does not move when a
    // chat is sorted by it.
    EXPECT_EQ(restarted.value("createdAt"), failed.value("createdAt"));
    ASSERT_EQ(storage.uploads.size(), 2);
    HeldUpload& second = *storage.uploads[1];
    EXPECT_EQ(second.bytes, bytes);
    EXPECT_NE(second.path, storage.uploads[0]->path);
    // The first two parts of the path are the fixed folder and the chat id. They stay the same,
    // and only the object's name is new, so a late write of the first try could not land on the
    // second one's object.
    EXPECT_EQ(second.path.section(u'/', 0, 1), storage.uploads[0]->path.section(u'/', 0, 1));
    EXPECT_TRUE(second.path.endsWith(QLatin1String("-ecg.pdf")));

    second.complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
    const Fields done = message(id);
    EXPECT_EQ(objectPathOf(done.value("attachmentUrl").toString()), second.path);
    EXPECT_FALSE(done.contains(QStringLiteral("uploadStatus")));
    EXPECT_FALSE(done.contains(QStringLiteral("uploadError")));
    // Done: the upload is no longer held, so a later retry or cancel changes nothing.
    await(UploadCoordinator::instance().retry(id));
    await(UploadCoordinator::instance().cancel(id));
    EXPECT_EQ(storage.uploads.size(), 2);
    EXPECT_EQ(message(id), done);
}

TEST_F(UploadsTest, CancelMarksTheUploadCancelledAndRetryCompletesIt) {
    // Uses the embedded storage with three chunks of content, so the transfer is still under way
    // when the cancel follows right after the start.
    const QByteArray bytes = pattern(int(backend::local::LocalStorage::kChunkBytes * 3));
    UploadCoordinator& uploads = UploadCoordinator::instance();
    const QString id = start(bytes, QStringLiteral("ward round.jpg"));
    await(uploads.cancel(id));
    pump();  // the storage's own report of the cancel does not replace the text
    EXPECT_EQ(status(id), QStringLiteral("failed"));
    EXPECT_EQ(message(id).value("uploadError").toString(), QStringLiteral("Cancelled"));

    await(uploads.retry(id));
    EXPECT_EQ(status(id), QStringLiteral("uploading"));
    // Completion after a cancel shows that the content was kept: the retry is given nothing but
    // the message id.
    ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
    const QString url = message(id).value("attachmentUrl").toString();
    EXPECT_EQ(await(t.backend().storage().getData(objectPathOf(url), bytes.size())), bytes);
    EXPECT_TRUE(objectPathOf(url).endsWith(QLatin1String("-ward_round.jpg")));
}

TEST_F(UploadsTest, TwoUploadsAtOnceKeepTheirOwnProgressAndOutcome) {
    HeldStorage& storage = holdUploads();
    const QString first = start(pattern(1000), QStringLiteral("a.jpg"));
    const QString second = start(pattern(2000), QStringLiteral("b.jpg"));
    ASSERT_EQ(storage.uploads.size(), 2);
    // These refer to the tasks and not to places in the list, so they stay valid when the retry
    // further down adds a third entry.
    HeldUpload& a = *storage.uploads[0];
    HeldUpload& b = *storage.uploads[1];
    // The message id in the metadata ties each task to its message, so the reports below are known
    // to go to the right one.
    EXPECT_EQ(a.metadata.customMetadata.value("messageId"), first);
    EXPECT_EQ(b.metadata.customMetadata.value("messageId"), second);

    a.report(300, 1000);
    b.report(1000, 2000);
    EXPECT_EQ(message(first).value("uploadProgress"), Value(0.3));
    EXPECT_EQ(message(second).value("uploadProgress"), Value(0.5));

    a.fail(QStringLiteral("internal"), QStringLiteral("Disk full."));
    pump();
    // The second upload goes on after the first has failed, so a failure that spilled over would
    // show in its status or error.
    b.report(2000, 2000);
    b.complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(second); }));
    EXPECT_EQ(status(first), QStringLiteral("failed"));
    EXPECT_FALSE(message(second).contains(QStringLiteral("uploadError")));
    EXPECT_FALSE(message(second).contains(QStringLiteral("uploadStatus")));
    EXPECT_FALSE(message(first).contains(QStringLiteral("attachmentUrl")));

    // The failed one is still held and can go again.
    await(UploadCoordinator::instance().retry(first));
    ASSERT_EQ(storage.uploads.size(), 3);
    storage.uploads[2]->complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(first); }));
}

TEST_F(UploadsTest, RetryBeforeTheOldTryReportedStopsIt) {
    HeldStorage& storage = holdUploads();
    const QString id = start(pattern(1000), QStringLiteral("a.jpg"));
    // The first try has neither failed nor finished at this point, so the retry has to cancel it.
    // The cancel rejects the old result, and that rejection must not be taken for a failure of the
    // new try, or the message would turn to failed.
    await(UploadCoordinator::instance().retry(id));
    ASSERT_EQ(storage.uploads.size(), 2);
    EXPECT_EQ(storage.uploads[0]->cancels, 1);
    pump();
    storage.uploads[0]->report(900, 1000);  // late reports of the old try are dropped
    EXPECT_EQ(status(id), QStringLiteral("uploading"));
    // A late report that got through would have made this 900 / 1000 = 0.9.
    EXPECT_EQ(message(id).value("uploadProgress"), Value(0.0));
    storage.uploads[1]->complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
}

TEST_F(UploadsTest, AVideoFromAFileGetsAPreviewAfterItsAttachment) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("echo.mp4"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(3000));
    }
    // The bytes need not decode, since the test's thumbnailer just hands them out. What counts is
    // that they reach the storage unchanged.
    const QByteArray jpeg = QByteArrayLiteral("\xFF\xD8\xFF\xE0preview\xFF\xD9");
    t.platform().videoThumbnailer->setBytes(jpeg);
    UploadCoordinator& uploads = UploadCoordinator::instance();
    const QString id = await(uploads.startFromFile(chatId, file, QStringLiteral("echo.mp4"),
                                                   QStringLiteral("video/mp4"), FsMsgType::Video));
    EXPECT_EQ(message(id).value("attachmentSizeBytes"), Value(qint64(3000)));
    // Waits for the preview's address and not for isDone, because the attachment is completed
    // first and the preview follows.
    ASSERT_TRUE(waitUntil([&] { return message(id).contains(QStringLiteral("thumbnailUrl")); }));

    const auto& requests = t.platform().videoThumbnailer->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].first, file);
    EXPECT_EQ(requests[0].second.at, 0ms);
    EXPECT_EQ(requests[0].second.maxWidth, 480);
    EXPECT_EQ(requests[0].second.maxHeight, 0);
    EXPECT_EQ(requests[0].second.jpegQuality, 70);
    const Fields done = message(id);
    EXPECT_TRUE(done.contains(QStringLiteral("attachmentUrl")));
    const QString previewPath = objectPathOf(done.value("thumbnailUrl").toString());
    // The preview is named after the message id, unlike the attachment, whose name carries a UUID
    // of its own.
    EXPECT_EQ(previewPath, QStringLiteral("chat_attachments/%1/%2.thumb.jpg").arg(chatId, id));
    backend::Storage& storage = t.backend().storage();
    EXPECT_EQ(await(storage.getData(previewPath, 1000)), jpeg);
    const backend::UploadMetadata meta = await(storage.getMetadata(previewPath));
    EXPECT_EQ(meta.contentType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(meta.customMetadata,
              (QMap<QString, QString>{{"uploaderUid", me},
                                      {"chatId", chatId},
                                      {"messageId", id},
                                      {"kind", QStringLiteral("video_thumbnail")}}));

    // From bytes, or not a video: no preview is made.
    const QString fromBytes = start(pattern(100), QStringLiteral("clip.mp4"), FsMsgType::Video,
                                    QStringLiteral("video/mp4"));
    const QString still = dir.filePath(QStringLiteral("still.jpg"));
    {
        QFile f(still);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(testing_support::sidewaysPhotoWithPlace());
    }
    const QString image =
        await(uploads.startFromFile(chatId, still, QStringLiteral("still.jpg"),
                                    QStringLiteral("image/jpeg"), FsMsgType::Image));
    ASSERT_TRUE(waitUntil([&] { return isDone(fromBytes) && isDone(image); }));
    // Gives a preview that should not have been started the chance to appear before its absence is
    // checked.
    pump();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_FALSE(message(fromBytes).contains(QStringLiteral("thumbnailUrl")));
    EXPECT_FALSE(message(image).contains(QStringLiteral("thumbnailUrl")));
}

TEST_F(UploadsTest, AFailedPreviewLeavesTheVideoCompleted) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.mp4"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(100));
    }
    // Has to be in place before the upload starts, so that the log line is caught whenever it
    // comes.
    base::LogCapture log;
    t.platform().videoThumbnailer->setFailure(
        std::make_exception_ptr(base::Error(QStringLiteral("cannot decode"))));
    const QString id = await(UploadCoordinator::instance().startFromFile(
        chatId, file, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"), FsMsgType::Video));
    // The message can be done before the preview has failed, so the wait covers both. Otherwise
    // the checks below could run too early.
    ASSERT_TRUE(waitUntil(
        [&] { return isDone(id) && log.contains(QStringLiteral("thumbnail generation failed")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("[uploads] thumbnail generation failed for ") + id +
                             QStringLiteral(": cannot decode")));
    EXPECT_FALSE(message(id).contains(QStringLiteral("thumbnailUrl")));
    EXPECT_FALSE(message(id).contains(QStringLiteral("uploadStatus")));
}

TEST_F(UploadsTest, NothingIsWrittenWithoutAUserOrAReadableFile) {
    UploadCoordinator& uploads = UploadCoordinator::instance();
    // Counting the messages before and after shows that a refused start leaves no placeholder
    // behind, which the exception alone would not tell.
    const int before =
        int(await(t.admin()
                      .collection(QStringLiteral("chats/") + chatId + QStringLiteral("/messages"))
                      .get())
                .size());
    // The user is still signed in here, so the refusal is due to the file and not to a missing
    // user.
    EXPECT_THROW(await(uploads.startFromFile(chatId, QStringLiteral("/nonexistent/scan.pdf"),
                                             QStringLiteral("scan.pdf"),
                                             QStringLiteral("application/pdf"), FsMsgType::Doc)),
                 base::ArgumentError);
    t.signOut();
    try {
        start(pattern(10), QStringLiteral("a.jpg"));
        ADD_FAILURE() << "started without a user";
    } catch (const base::StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not signed in"));
    }
    pump();
    EXPECT_EQ(
        int(await(t.admin()
                      .collection(QStringLiteral("chats/") + chatId + QStringLiteral("/messages"))
                      .get())
                .size()),
        before);
    // Unknown ids change nothing.
    await(uploads.cancel(QStringLiteral("no-such-message")));
    await(uploads.retry(QStringLiteral("no-such-message")));
}

// However a photo reaches the uploader (picked, dropped or shared as a file, or as bytes),
// what goes out stands upright and carries none of the file's metadata, place included.
TEST_F(UploadsTest, APhotoGoesOutUprightWithoutItsMetadataFromACopyThatGoesOnceSent) {
    const QByteArray photo = testing_support::sidewaysPhotoWithPlace();
    {
        QBuffer in;
        in.setData(photo);
        QImageReader reader(&in);
        reader.setAutoTransform(true);
        ASSERT_EQ(reader.read().size(), QSize(20, 40));  // the fixture is what it says
        ASSERT_TRUE(photo.contains(testing_support::kPhotoPlace));
        // Together with the two checks above this makes the later ones meaningful: a photo that
        // was already upright and bare would pass even if the uploader changed nothing.
        ASSERT_FALSE(testing_support::isUprightWithoutMetadata(photo));
    }
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString jpg = write(QStringLiteral("IMG_0042.JPG"), photo);
    const QString png = write(QStringLiteral("ward.png"), photo);  // a drop types it by name
    UploadCoordinator& uploads = UploadCoordinator::instance();
    // Pairs each message with the name it should end up with. The photo goes out as JPEG whatever
    // it was called, so the ending is replaced ("ward.png" becomes "ward.jpg") or added where
    // there is none ("knee" becomes "knee.jpg"). All three are started before the first is waited
    // for.
    const struct {
        QString id;
        const char* name;
    } sent[] = {
        {await(uploads.startFromFile(chatId, jpg, QStringLiteral("IMG_0042.JPG"),
                                     QStringLiteral("image/jpeg"), FsMsgType::Image)),
         "IMG_0042.jpg"},
        {await(uploads.startFromFile(chatId, png, QStringLiteral("ward.png"),
                                     QStringLiteral("image/png"), FsMsgType::Image)),
         "ward.jpg"},
        {start(photo, QStringLiteral("knee"), FsMsgType::Image, QStringLiteral("image/png")),
         "knee.jpg"},
    };
    backend::Storage& storage = t.backend().storage();
    for (const auto& s : sent) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(waitUntil([&] { return isDone(s.id); }));
        const Fields done = message(s.id);
        const QString path = objectPathOf(done.value("attachmentUrl").toString());
        const QByteArray stored = await(storage.getData(path, 1 << 20));
        EXPECT_TRUE(testing_support::isUprightWithoutMetadata(stored));
        EXPECT_EQ(done.value("attachmentName").toString(), QString::fromUtf8(s.name));
        EXPECT_EQ(done.value("mimeType").toString(), QStringLiteral("image/jpeg"));
        // The size belongs to the re-encoded photo that was stored, not to the file that was
        // picked.
        EXPECT_EQ(done.value("attachmentSizeBytes"), Value(qint64(stored.size())));
        EXPECT_EQ(await(storage.getMetadata(path)).contentType, QStringLiteral("image/jpeg"));
    }
    // The member's own files are left as they were; the copies that went out are gone.
    QFile original(jpg);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), photo);
    const QDir outgoing(t.platform().folders->temporary() + QStringLiteral("/outgoing"));
    EXPECT_TRUE(outgoing.isEmpty()) << outgoing.entryList().join(u' ').toStdString();

    // While it waits to go, the copy is readable by this user only.
    HeldStorage& held = holdUploads();
    // Asks for the instance again because holdUploads has put a new coordinator in place, and the
    // reference taken earlier belongs to the one before.
    const QString id = await(UploadCoordinator::instance().startFromFile(
        chatId, jpg, QStringLiteral("IMG_0042.JPG"), QStringLiteral("image/jpeg"),
        FsMsgType::Image));
    ASSERT_EQ(held.uploads.size(), 1);
    const QString copy = held.uploads[0]->file.value_or(QString());
    EXPECT_TRUE(copy.startsWith(outgoing.path())) << copy.toStdString();
    // Keeps only the read and write bits of group and others. An empty result means that none of
    // them is set; the owner's bits play no part.
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    held.uploads[0]->complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(id); }));
    EXPECT_FALSE(QFile::exists(copy));

    // What does not decode as a picture is not sent as one.
    const QString notAPhoto = write(QStringLiteral("scan.heic"), pattern(500));
    EXPECT_THROW(await(UploadCoordinator::instance().startFromFile(
                     chatId, notAPhoto, QStringLiteral("scan.heic"), QStringLiteral("image/jpeg"),
                     FsMsgType::Image)),
                 base::ArgumentError);
    // The MIME type here is the default application/octet-stream, so it is the Image type that
    // makes the uploader decode the bytes.
    EXPECT_THROW(start(pattern(500), QStringLiteral("scan.heic"), FsMsgType::Image),
                 base::ArgumentError);
    // The one entry is the photo completed above, so neither refused picture got as far as the
    // storage.
    EXPECT_EQ(held.uploads.size(), 1);
}

TEST_F(UploadsTest, AChatIdThatCannotNameAChatIsRefusedBeforeAnyUpload) {
    HeldStorage& storage = holdUploads();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(100));
    }
    UploadCoordinator& uploads = UploadCoordinator::instance();
    // With these the object path would go one level deeper, step out of the folder, or lack the
    // part that names the chat.
    for (const QString& bad :
         {chatId + QStringLiteral("/other"), QStringLiteral(".."), QString()}) {
        EXPECT_THROW(await(uploads.startFromBytes(pattern(10), bad, QStringLiteral("a.jpg"),
                                                  QStringLiteral("image/jpeg"), FsMsgType::Image)),
                     base::ArgumentError)
            << bad.toStdString();
        EXPECT_THROW(
            await(uploads.startFromFile(bad, file, QStringLiteral("scan.pdf"),
                                        QStringLiteral("application/pdf"), FsMsgType::Doc)),
            base::ArgumentError)
            << bad.toStdString();
    }
    // Runs whatever might still be pending, so an upload that started late in spite of the
    // exception would be in the list.
    pump();
    EXPECT_TRUE(storage.uploads.isEmpty());
}

}  // namespace

// A process killed during an upload leaves the message "uploading". The next process turns
// it into a failed one whose Retry sends the kept content (the picked file, or the bytes);
// uploads of a process that still runs are left alone.
TEST_F(UploadsTest, AnUploadLeftByAKilledProcessFailsAndRetrySendsItAgain) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scan.pdf"));
    const QByteArray fileBytes = pattern(7000);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fileBytes);
    }
    const QByteArray bytes = pattern(3000);
    HeldStorage& first = holdUploads();
    const QString fromFile = await(UploadCoordinator::instance().startFromFile(
        chatId, file, QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"),
        FsMsgType::Doc));
    const QString fromBytes = start(bytes, QStringLiteral("xray.jpg"));
    pump();
    ASSERT_EQ(status(fromFile), QStringLiteral("uploading"));

    HeldStorage sameTime(t.backend().storage());
    {
        // Plays a second process beside the first. It is not registered with the environment, so
        // the first coordinator stays alive and its uploads still count as running, and recovery
        // has to leave them alone.
        UploadCoordinator stillRunning(sameTime);  // while the first process runs
        await(stillRunning.recoverInterrupted());
        EXPECT_EQ(status(fromFile), QStringLiteral("uploading"));
    }

    // The first process dies; a new one starts.
    auto nextStorage = std::make_shared<HeldStorage>(t.backend().storage());
    // Registering the new coordinator lets go of the first one, which stands for the end of its
    // process. The new storage starts with an empty list, so what appears in it was sent by the
    // new coordinator.
    t.env().provide<UploadCoordinator>(std::make_shared<UploadCoordinator>(*nextStorage));
    UploadCoordinator& uploads = UploadCoordinator::instance();
    await(uploads.recoverInterrupted());
    // The coordinator that went away stopped its uploads instead of waiting on them for ever.
    for (const auto& upload : first.uploads) EXPECT_EQ(upload->cancels, 1);
    for (const QString& id : {fromFile, fromBytes}) {
        EXPECT_EQ(status(id), QStringLiteral("failed"));
        EXPECT_EQ(message(id).value("uploadError").toString(), QStringLiteral("Interrupted"));
    }

    // This coordinator did not start these uploads, so their name, type and content have to come
    // from what was kept outside the first one. The order of the two calls fixes the order in the
    // list: the file at 0, the bytes at 1.
    await(uploads.retry(fromFile));
    await(uploads.retry(fromBytes));
    ASSERT_EQ(nextStorage->uploads.size(), 2);
    // A document is sent from the picked file itself, unlike a photo, which goes out from a copy.
    EXPECT_EQ(nextStorage->uploads[0]->file, file);
    EXPECT_EQ(nextStorage->uploads[0]->metadata.contentType, QStringLiteral("application/pdf"));
    EXPECT_EQ(nextStorage->uploads[1]->bytes, bytes);
    EXPECT_TRUE(nextStorage->uploads[1]->path.endsWith(QLatin1String("-xray.jpg")));
    for (const auto& upload : nextStorage->uploads) upload->complete();
    ASSERT_TRUE(waitUntil([&] { return isDone(fromFile) && isDone(fromBytes); }));
    EXPECT_EQ(
        await(t.backend().storage().getData(
            objectPathOf(message(fromFile).value("attachmentUrl").toString()), fileBytes.size())),
        fileBytes);

    // Sent: a later start-up has nothing left to recover.
    const Fields done = message(fromBytes);
    // A third coordinator with its own empty list. If the sent content were still on record,
    // recovery would change the finished message or the retry would add an upload here.
    auto later = std::make_shared<HeldStorage>(t.backend().storage());
    t.env().provide<UploadCoordinator>(std::make_shared<UploadCoordinator>(*later));
    await(UploadCoordinator::instance().recoverInterrupted());
    EXPECT_EQ(message(fromBytes), done);
    await(UploadCoordinator::instance().retry(fromBytes));
    EXPECT_TRUE(later->uploads.isEmpty());
}
