// The attachment viewers: which viewer opens, the document cache, the office viewer against
// the embedded backend, the DICOM scheme and page. DICOM pictures are saved under
// ZELQO_SHOTS (/tmp/viewers-shots else) for looking at.
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <functional>
#include <memory>

#include "backend/errors.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_backend.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/log.h"
#include "base/promise.h"
#include "base/sandbox.h"
#include "chat_support.h"
#include "core/firestore/chats_repo.h"
#include "features/chat/chat_screen.h"
#include "features/chat/chat_screen_state.h"
#include "features/chat/widgets/chat_header.h"
#include "features/chat/widgets/message_list_view.h"
#include "features/profile/peer_profile_screen.h"
#include "features/profile/peer_profile_state.h"
#include "features/viewers/attachment_viewer.h"
#include "features/viewers/chat_media_lists.h"
#include "features/viewers/chat_media_screen.h"
#include "features/viewers/desktop_doc_viewer.h"
#include "features/viewers/dicom_file_reader.h"
#include "features/viewers/dicom_scan.h"
#include "features/viewers/dicom_scan_decoder.h"
#include "features/viewers/dicom_scan_source.h"
#include "features/viewers/dicom_viewer_module.h"
#include "features/viewers/dicom_web_hooks.h"
#include "features/viewers/dicom_web_page.h"
#include "features/viewers/dicom_web_pool.h"
#include "features/viewers/dicom_web_view.h"
#include "features/viewers/doc_cache.h"
#include "features/viewers/doc_viewer_choice.h"
#include "features/viewers/image_gallery_screen.h"
#include "features/viewers/media_grid.h"
#include "features/viewers/media_row_list.h"
#include "features/viewers/office_viewer_screen.h"
#include "features/viewers/office_viewer_state.h"
#include "features/viewers/pdf_document_view.h"
#include "features/viewers/unsupported_panel.h"
#include "features/viewers/video_player_view.h"
#include "platform/desktop_http_downloader.h"
#include "platform/platform_errors.h"
#include "testing/wait.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/navigator.h"
#include "ui/network_image_cache.h"
#include "ui/network_image_view.h"
#include "viewers_support.h"

using testing_support::await;
using testing_support::waitUntil;
using viewers_testing::ScanCoding;
using viewers_testing::ScanSpec;

namespace {

// Builds a message with the fixed ids "m1" and "c1", so a test that puts several in one list gives
// each an id of its own afterwards. A std::nullopt leaves the field without a value while "" sets
// an empty one; the tables below use both, because a missing URL and an empty URL are separate
// inputs that must end the same way.
FsMessage message(FsMsgType type, std::optional<QString> name, std::optional<QString> url,
                  std::optional<QString> preview = std::nullopt) {
    FsMessage m;
    m.id = QStringLiteral("m1");
    m.chatId = QStringLiteral("c1");
    m.type = type;
    m.attachmentName = std::move(name);
    m.attachmentUrl = std::move(url);
    m.previewUrl = std::move(preview);
    return m;
}

QString shotsFolder() {
    // An empty variable counts as unset here, so ZELQO_SHOTS="" still gives the default folder and
    // not the root of the file system. The folder is made on the way out, parents included,
    // because QImage::save does not create folders and each caller just appends a file name.
    const QString folder = qEnvironmentVariableIsEmpty("ZELQO_SHOTS")
                               ? QStringLiteral("/tmp/viewers-shots")
                               : qEnvironmentVariable("ZELQO_SHOTS");
    QDir().mkpath(folder);
    return folder;
}

// Asha and Ben with a direct chat, and files in the embedded storage.
class Viewers : public chat_testing::TwoMembers {
protected:
    // GoogleTest builds a new fixture object for each test, so each test starts with its own two
    // members and chat. The id must be there before the body runs, as store() and officeMessage()
    // put it in their paths.
    Viewers() { chat = directChat(); }

    // Stores bytes as Asha and gives the download URL.
    QString store(const QString& name, const QByteArray& bytes) {
        // The scope lives until the method returns, so both awaits below run as Asha, even when
        // the calling test has not entered a scope yet.
        auto scope = asha.scope();
        backend::Storage& storage = asha.backend().storage();
        // The object path rests on the chat and the name alone: storing "notes.rtf" twice in one
        // test writes to the same object. Tests that need two files at once give them different
        // names, such as q3.xlsx and its rendition q3.pdf.
        const QString path = QStringLiteral("chat_attachments/%1/%2").arg(chat, name);
        await(storage.putData(path, bytes, backend::UploadMetadata{})->result());
        return await(storage.downloadUrl(path));
    }

    // Downloads really read the stored file (the fake downloader serves only scripted bytes).
    void useRealDownloader(testing_support::TestEnvironment& who) {
        // Call this before the viewer or cache under test starts its first fetch. Tests that count
        // requests keep the fake instead, since the real downloader put in its place records
        // nothing for them to read.
        who.env().provide<platform::HttpDownloader>(
            std::make_shared<platform::DesktopHttpDownloader>());
    }

    // An office attachment message of Asha's in the chat.
    QString officeMessage(const QString& url, const QString& name,
                          const QString& id = QStringLiteral("office1")) {
        // The message is written without a "previewUrl", which is the state that makes the office
        // viewer ask for a conversion. With the default id a second call in one test writes to the
        // same document, so a test that wants several messages passes ids of its own.
        auto scope = asha.scope();
        put(QStringLiteral("chats/%1/messages/%2").arg(chat, id),
            {{QStringLiteral("senderId"), a},
             {QStringLiteral("type"), QStringLiteral("doc")},
             {QStringLiteral("attachmentUrl"), url},
             {QStringLiteral("attachmentName"), name},
             {QStringLiteral("isDeleted"), false}});
        return id;
    }

    // Id of the chat between Asha and Ben, set once by the constructor; both the storage paths and
    // the message paths of these tests are built from it.
    QString chat;
};

// --- which viewer opens

struct ChoiceCase {
    // Printed when a row fails, since a bare comparison of two enum values would not tell which
    // row it was.
    const char* what;
    FsMessage message;
    DocViewerChoice::Body body;
    // Checked apart from the body because the two can differ: "scan.pdf" sent as a scan opens in
    // the PDF viewer and "film.dcm" sent as an image opens as an image, yet both still count as
    // DICOM.
    bool isDicom;
};

// Several rows match more than one rule on purpose, so they fix the order of the rules and not
// just their results. "Minutes.DOCX" with a rendition could go to the office viewer but must give
// PdfPreview; with a blank rendition it must fall back to Office. The capitals in "Minutes.DOCX"
// and "CT.DCM" also hold the extension test to ignoring case.
TEST(DocViewerChoice, TheFirstMatchingRowDecides) {
    using Body = DocViewerChoice::Body;
    // The URL has no extension of its own, so in most rows the name and type decide. The rows
    // without a name append ".pdf" or ".pdf?t=1" to it to test the URL's own extension.
    const QString url = QStringLiteral("file:///store/o/t/chats/c/files/x");
    const ChoiceCase cases[] = {
        {"a name but no URL", message(FsMsgType::Doc, "report.pdf", std::nullopt),
         Body::Unsupported, false},
        {"an empty URL", message(FsMsgType::Doc, "report.pdf", ""), Body::Unsupported, false},
        {"an office file with a rendition",
         message(FsMsgType::Doc, "Minutes.DOCX", url, "file:///p.pdf"), Body::PdfPreview, false},
        {"an office file with a blank rendition", message(FsMsgType::Doc, "Minutes.DOCX", url, ""),
         Body::Office, false},
        {"an office file without one", message(FsMsgType::Doc, "Minutes.DOCX", url), Body::Office,
         false},
        {"a scan named .pdf: the PDF test first", message(FsMsgType::Dicom, "scan.pdf", url),
         Body::Pdf, true},
        {"an image named .dcm", message(FsMsgType::Image, "film.dcm", url), Body::Image, true},
        {"a scan", message(FsMsgType::Dicom, "chest", url), Body::Dicom, true},
        {"a .dcm document", message(FsMsgType::Doc, "CT.DCM", url), Body::Dicom, true},
        {"a text file", message(FsMsgType::Doc, "notes.txt", url), Body::Unsupported, false},
        {"no name: the URL's extension", message(FsMsgType::Doc, std::nullopt, url + ".pdf"),
         Body::Pdf, false},
        {"a query after the extension hides it",
         message(FsMsgType::Doc, std::nullopt, url + ".pdf?t=1"), Body::Unsupported, false},
        {"a video", message(FsMsgType::Video, "clip.mp4", url), Body::Video, false},
    };
    // EXPECT and not ASSERT, so that one wrong row does not hide the results of the rows after it.
    for (const ChoiceCase& c : cases) {
        const DocViewerChoice choice = DocViewerChoice::of(c.message);
        EXPECT_EQ(choice.body, c.body) << c.what;
        EXPECT_EQ(choice.isDicom, c.isDicom) << c.what;
    }
    // With neither a name nor an extension to go by, the title shown falls back to "Document".
    EXPECT_EQ(DocViewerChoice::of(message(FsMsgType::Doc, std::nullopt, url)).name,
              QStringLiteral("Document"));
}

// The list holds m0 (image), m1 (text), m2 (image) and m3 (image with an empty URL). Two pictures
// remain, m0 and m2, so opening m2 starts the gallery at index 1, its place among the pictures and
// not its place 2 in the chat.
TEST(AttachmentViewer, GalleryImagesAndStart) {
    QList<FsMessage> list;
    for (int i = 0; i < 4; ++i) {
        // Entry 1 is a text that does have a URL, so it can be left out for its type alone; entry
        // 3 is an image whose URL is empty, so it can be left out for that alone.
        FsMessage m = message(i == 1 ? FsMsgType::Text : FsMsgType::Image, std::nullopt,
                              i == 3 ? QString() : QStringLiteral("file:///x/%1").arg(i));
        // message() gives the same id to each message it makes; without distinct ones here the
        // messages could not be told apart by id when the start is looked up.
        m.id = QStringLiteral("m%1").arg(i);
        list.append(m);
    }
    const QList<FsMessage> images = attachment_viewer::galleryImages(list);
    ASSERT_EQ(images.size(), 2);  // the text and the image still uploading are left out
    EXPECT_EQ(attachment_viewer::galleryStart(images, list[2]), 1);
    EXPECT_EQ(attachment_viewer::galleryStart(images, list[3]), 0);  // not among them: the first
    // The check goes by the extension whatever its case, and covers desktop entries as well as
    // executables.
    EXPECT_TRUE(attachment_viewer::isRunnableType(QStringLiteral("setup.EXE")));
    EXPECT_TRUE(attachment_viewer::isRunnableType(QStringLiteral("run.desktop")));
    EXPECT_FALSE(attachment_viewer::isRunnableType(QStringLiteral("report.pdf")));
}

// --- the document cache

TEST(DocCache, ExtensionsAreShortLowerCaseAndSafe) {
    // The result becomes part of a file name, so a doubtful extension is dropped and not repaired:
    // a separator or colon after the last dot gives none, and so does "tarball" for its length.
    // For a URL the query is cut before the last dot is sought, so "report.pdf?x=a.b" gives "pdf"
    // and not "b".
    const std::pair<const char*, const char*> cases[] = {
        {"Scan.JPEG", "jpeg"}, {"report", ""},       {"https://h/report.pdf?x=a.b", "pdf"},
        {"data.tarball", ""},  {"ends.in.dot.", ""}, {"x.a/b", ""},
        {"x.c:d", ""},         {"x.a\\b", ""},       {"Q3.XLSX", "xlsx"},
    };
    for (const auto& [text, ext] : cases)
        EXPECT_EQ(DocCache::extOf(QString::fromUtf8(text)), QString::fromUtf8(ext)) << text;
    // FNV-1a: the same name in every run.
    EXPECT_EQ(DocCache::hashOf(QStringLiteral("a")), 0xe40c292cu);
    const DocCache cache(QStringLiteral("/tmp/c"));
    // The name on disk is the hash of the URL in hexadecimal plus the extension of the
    // attachment's name: URL "a" hashes to e40c292c, and "data.tarball" has no usable extension,
    // so ".bin" stands in. A change to either part would orphan the copies already kept.
    EXPECT_EQ(cache.pathFor(QStringLiteral("a"), QStringLiteral("data.tarball")),
              QStringLiteral("/tmp/c/zelqo_doc_cache/e40c292c.bin"));
}

// The fake downloader notes each request, so the length of its list tells a hit from a fetch. It
// goes 1 after the first fetch, stays 1 on a hit, then reaches 2 for the emptied copy and 3 for
// the copy that belongs to another URL.
TEST_F(Viewers, TheCacheDownloadsOnceAndAgainOnlyWhenTheCopyIsNotThisUrls) {
    auto scope = asha.scope();
    const QString url = store(QStringLiteral("report.pdf"), QByteArrayLiteral("%PDF-1.4 first"));
    auto* fake = asha.platform().downloader.get();
    // The bytes are scripted under the very URL that storage gave: the cache accepts storage
    // addresses only, while the fake answers only for what it was told to serve.
    fake->serve(QUrl(url), QByteArrayLiteral("%PDF-1.4 first"));
    const DocCache cache;
    const QString path = await(cache.fetch(url, QStringLiteral("report.pdf")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(fake->requested().size(), 1);
    // The hit must also give back the same path, since callers hand that path on to viewers and to
    // other programs.
    EXPECT_EQ(await(cache.fetch(url, QStringLiteral("report.pdf"))), path);
    EXPECT_EQ(fake->requested().size(), 1);  // a hit: no network

    // A file of 0 bytes is fetched again.
    QFile(path).resize(0);
    await(cache.fetch(url, QStringLiteral("report.pdf")));
    EXPECT_EQ(fake->requested().size(), 2);
    // Another URL whose copy sits under this name (a hash collision) is not served.
    QFile kept(path + QStringLiteral(".url"));
    // The note beside the copy holds the URL its bytes came from. WriteOnly empties it first, so
    // after this the copy itself is intact and just its recorded origin is wrong, which has to be
    // enough to reject it.
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("file:///some/other/url");
    kept.close();
    await(cache.fetch(url, QStringLiteral("report.pdf")));
    EXPECT_EQ(fake->requested().size(), 3);
    // The count alone would not show that the third fetch replaced the copy, so the bytes are read
    // back from the same path.
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArrayLiteral("%PDF-1.4 first"));
}

// Two members on one computer account keep their documents and pictures apart: neither
// reads nor clears what the other opened.
TEST_F(Viewers, EachMemberHasACacheOfTheirOwn) {
    // Both caches are given the same root, as on a shared computer account; whatever keeps the
    // members apart must therefore come from the scope each cache is made in.
    QTemporaryDir dir;
    QString ashas, bens;
    {
        auto scope = asha.scope();
        ashas = DocCache(dir.path()).folder();
    }
    {
        auto scope = ben.scope();
        bens = DocCache(dir.path()).folder();
    }
    // The member's id is the last part of the path, so one member's folder can be removed whole
    // without touching the other's.
    EXPECT_NE(ashas, bens);
    EXPECT_TRUE(ashas.endsWith(u'/' + a));
    EXPECT_TRUE(bens.endsWith(u'/' + b));

    ui::NetworkImageCache images(dir.filePath(QStringLiteral("network_images")));
    // The picture cache is told its member by a call, unlike DocCache, which takes it from the
    // scope it is made in. Its folder has to change with each call.
    images.setMember(a);
    const QString forAsha = images.folder();
    images.setMember(b);
    EXPECT_NE(images.folder(), forAsha);
    // Used as a folder name, "../x" would lead out of the cache. The member set just before was
    // Ben, so getting the shared folder here also shows that a refused id does not leave the
    // previous member's folder in use.
    images.setMember(QStringLiteral("../x"));  // no folder name: the shared one
    EXPECT_EQ(images.folder(), dir.filePath(QStringLiteral("network_images")));
}

// One address each of another host, a local file, a resource inside the program and an empty
// string. The refusal is an ArgumentError, so a caller can tell it from a download that was tried
// and failed.
TEST_F(Viewers, TheCacheRefusesAddressesOutsideTheStorage) {
    auto scope = asha.scope();
    const DocCache cache;
    for (const char* url :
         {"https://example.org/a.pdf", "file:///etc/passwd", "qrc:/assets/deployment.json", ""}) {
        EXPECT_THROW(await(cache.fetch(QString::fromUtf8(url), QStringLiteral("a.pdf"))),
                     base::ArgumentError)
            << url;
    }
    // The fake lists each address it is asked for, so an empty list shows that the refusals came
    // before any request was made.
    EXPECT_TRUE(asha.platform().downloader->requested().isEmpty());
}

// A server on loopback that announces more bytes than it sends, then hangs up.
TEST(DocCacheDownload, AnInterruptedDownloadLeavesNoFile) {
    // No port is given to listen(), so the system picks a free one and the URL below reads it
    // back. That keeps tests running side by side from colliding.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The reply waits for the request to arrive, as a real server's would. Answering and
        // closing straight away could end the connection while the client is still sending, which
        // is a different failure from the one wanted here.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: "
                "application/pdf\r\n\r\n%PDF-1.4 part");
            socket->flush();
            // disconnectFromHost() sends what is still queued before it closes. The client
            // therefore gets complete headers and 13 of the 1000 bytes announced, then the end of
            // the stream: an ending that looks orderly unless the length is compared.
            socket->disconnectFromHost();
        });
    });
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("x.pdf"));
    platform::DesktopHttpDownloader downloader;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/x.pdf").arg(server.serverPort()));
    EXPECT_THROW(await(downloader.download(url, target)), platform::DownloadError);
    EXPECT_FALSE(QFile::exists(target));
    // Hidden files are listed too, so a temporary file whose name starts with a dot would also be
    // found. A leftover under the target's name would be worse still, as a later look into the
    // folder could take it for the document.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
              0);  // no partial file either
}

// --- the office viewer

struct ConverterScope {
    // Sets the converter for as long as the object lives. An empty string means that there is no
    // converter, while std::nullopt takes the setting away again; the destructor uses the latter,
    // so a test that ends early through an ASSERT still leaves the next one the usual converter.
    explicit ConverterScope(std::optional<QString> program) {
        backend::local::setOfficeConverterProgram(program);
    }
    ~ConverterScope() { backend::local::setOfficeConverterProgram(std::nullopt); }
};

TEST_F(Viewers, WithoutAConverterTheOfficeViewerShowsTheFunctionsError) {
    // The braces matter: written with parentheses, "none(QString())" would declare a function and
    // set nothing.
    ConverterScope none{QString()};
    const QString url = store(QStringLiteral("notes.rtf"), QByteArrayLiteral("{\\rtf1 Hello}"));
    const QString id = officeMessage(url, QStringLiteral("notes.rtf"));
    auto scope = asha.scope();
    // Building the screen starts the conversion by itself; the test never calls convert(). The
    // screen also follows the message in the chat, which is how the two writes further down reach
    // it.
    OfficeViewerScreen screen(url, QStringLiteral("notes.rtf"), chat, id);
    OfficeViewerState* state = screen.state();
    ASSERT_TRUE(waitUntil([&] { return state->body() == OfficeViewerState::Body::Error; }));
    EXPECT_TRUE(screen.errorText().contains(QStringLiteral("No office document converter")))
        << screen.errorText().toStdString();
    // A blank "previewUrl" written meanwhile changes nothing; a real one wins over the error.
    put(QStringLiteral("chats/%1/messages/%2").arg(chat, id),
        {{QStringLiteral("previewUrl"), QStringLiteral("   ")}});
    // The blank value has to be delivered before the state is read, or the check would pass merely
    // because the change had not arrived yet.
    testing_support::pump();
    EXPECT_EQ(state->body(), OfficeViewerState::Body::Error);
    const QString pdf = store(QStringLiteral("notes.pdf"), QByteArrayLiteral("%PDF-1.4"));
    put(QStringLiteral("chats/%1/messages/%2").arg(chat, id),
        {{QStringLiteral("previewUrl"), pdf}});
    // No second conversion is asked for: the write to the message alone takes the screen from its
    // error to the rendition. That is what a member sees when the preview was made by somebody
    // else's request.
    ASSERT_TRUE(waitUntil([&] { return state->body() == OfficeViewerState::Body::Preview; }));
    EXPECT_EQ(state->previewUrl(), pdf);
    EXPECT_NE(screen.pdfView(), nullptr);
}

// A conversion that answers only when the test lets it.
QCoro::Task<backend::Fields> heldConversion(base::Promise<void> gate) {
    // The gate comes in by value, so the coroutine keeps its own handle while it is suspended; the
    // copies share one state, and resolving the test's copy lets this one go on. The answer is
    // empty, without a "previewUrl", so a preview seen by the test can only have come from the
    // message.
    co_await gate;
    co_return backend::Fields{};
}

TEST_F(Viewers, OneConversionAtATimeAndTheDocumentsUrlShowsAtOnce) {
    base::Promise<void> gate;
    // Registered under the name the office viewer calls, so the screen built below gets the held
    // function. This has to be done before the screen exists, because the constructor makes the
    // call at once.
    asha.backend().localFunctions().registerFunction(
        QStringLiteral("generateOfficePreviewNow"),
        [gate](backend::local::FunctionContext, backend::Fields) { return heldConversion(gate); });
    const QString url = store(QStringLiteral("q3.xlsx"), QByteArrayLiteral("PK"));
    const QString id = officeMessage(url, QStringLiteral("Q3 report (final).xlsx"));
    auto scope = asha.scope();
    OfficeViewerScreen screen(url, QStringLiteral("Q3 report (final).xlsx"), chat, id);
    OfficeViewerState* state = screen.state();
    // Read without waiting: the constructor itself puts the state into Loading with its call under
    // way, so the screen has no moment in which it shows nothing.
    EXPECT_TRUE(state->busy());
    EXPECT_EQ(state->body(), OfficeViewerState::Body::Loading);
    state->convert();  // "Try again" twice quickly: one call
    state->convert();
    // The one call is the constructor's. While it runs, convert() adds no other, so impatient
    // clicks do not start several conversions of one document.
    EXPECT_EQ(state->calls(), 1);
    // The backend stores the rendition while the call still runs: it shows at once.
    const QString pdf = store(QStringLiteral("q3.pdf"), QByteArrayLiteral("%PDF-1.4"));
    put(QStringLiteral("chats/%1/messages/%2").arg(chat, id),
        {{QStringLiteral("previewUrl"), pdf}});
    // The gate is still closed here, so the preview is reached while the call is pending. Waiting
    // for the answer first would hide a viewer that listens only to its own call.
    ASSERT_TRUE(waitUntil([&] { return state->body() == OfficeViewerState::Body::Preview; }));
    gate.resolve();
    // The late answer must have been handled before the URL is compared again; otherwise the last
    // check would not cover what an empty answer does to a preview already on show.
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    EXPECT_EQ(state->previewUrl(), pdf);  // an empty answer changes nothing
}

TEST_F(Viewers, OnlyTheChatsMembersCanAskForAPreview) {
    // With no converter set, no conversion could succeed even for a member, so the code checked
    // below has to come from the membership test and that test has to come first.
    ConverterScope none{QString()};
    const QString url = store(QStringLiteral("notes.rtf"), QByteArrayLiteral("{\\rtf1 Hello}"));
    const QString id = officeMessage(url, QStringLiteral("notes.rtf"));
    // Carol signs in with a number of her own and is not one of the two members of the chat. She
    // passes the right chat and message ids, so being a stranger is the one thing wrong with her
    // call.
    testing_support::TestEnvironment carol{asha};
    carol.signIn(QStringLiteral("+15550000003"));
    auto scope = carol.scope();
    backend::Fields args{{QStringLiteral("chatId"), chat}, {QStringLiteral("messageId"), id}};
    try {
        await(carol.backend().functions().call(QStringLiteral("generateOfficePreviewNow"), args));
        // Reached only when the call returns normally. The catch below takes backend errors alone;
        // an error of another kind leaves the test body and fails the test as well.
        ADD_FAILURE() << "a stranger got a preview";
    } catch (const backend::BackendError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
    }
}

TEST_F(Viewers, WithAConverterTheRenditionIsStoredOnTheMessage) {
    if (backend::local::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "no office converter on this computer";
    const QString url =
        store(QStringLiteral("notes.rtf"), QByteArrayLiteral("{\\rtf1\\ansi Ward round notes}"));
    const QString id = officeMessage(url, QStringLiteral("notes.rtf"));
    auto scope = asha.scope();
    OfficeViewerScreen screen(url, QStringLiteral("notes.rtf"), chat, id);
    // The wait ends on whichever state follows Loading, so a failed conversion is reported at once
    // with its text and does not use up the two minutes left for an office suite to start and
    // convert.
    ASSERT_TRUE(waitUntil(
        [&] { return screen.state()->body() != OfficeViewerState::Body::Loading; }, 120000));
    ASSERT_EQ(screen.state()->body(), OfficeViewerState::Body::Preview)
        << screen.errorText().toStdString();
    // "this->" is needed because the new variable has the same name as the method and already
    // hides it in its own initialiser.
    const backend::DocumentSnapshot stored =
        this->stored(QStringLiteral("chats/%1/messages/%2").arg(chat, id));
    EXPECT_EQ(stored.get(QStringLiteral("previewUrl")).toString(), *screen.state()->previewUrl());
    // The rendition has to live in the storage too, since the document cache refuses addresses
    // from elsewhere and the preview could not be opened.
    EXPECT_TRUE(asha.backend().storage().isStorageUrl(*screen.state()->previewUrl()));
}

// --- conversions of other members' files run in the sandbox

struct SandboxScope {
    // Replaces the sandbox program while the object lives. As with the converter, an empty string
    // stands for "not installed" and std::nullopt goes back to the usual program.
    explicit SandboxScope(std::optional<QString> program) { base::Sandbox::setProgram(program); }
    ~SandboxScope() { base::Sandbox::setProgram(std::nullopt); }
};

struct LimitsScope {
    // The limits are replaced as a whole, time and memory together; the destructor puts back a
    // default-made set.
    explicit LimitsScope(backend::local::OfficeConversionLimits limits) {
        backend::local::setOfficeConversionLimits(limits);
    }
    ~LimitsScope() { backend::local::setOfficeConversionLimits({}); }
};

class OfficeSandbox : public Viewers {
protected:
    // Asks for the preview of a new office message of Asha's; the PDF stored, or the failure's
    // code and text.
    QString convert(const QString& name, const QByteArray& bytes) {
        // The counter gives each call a message of its own (sandboxed1, sandboxed2 and so on), so
        // a "previewUrl" stored for one case is not found on the message of the next.
        const QString id =
            officeMessage(store(name, bytes), name, QStringLiteral("sandboxed%1").arg(++messages));
        auto scope = asha.scope();
        const backend::Fields args{{QStringLiteral("chatId"), chat},
                                   {QStringLiteral("messageId"), id}};
        try {
            // Two minutes is longer than the 60 seconds the longest case below allows a
            // conversion, so the conversion's own limit ends it first and its error is what the
            // test sees.
            const backend::Fields answer = await(
                asha.backend().functions().call(QStringLiteral("generateOfficePreviewNow"), args),
                120000);
            // The answer gives a download URL, which is turned back into an object path to read
            // the bytes. A URL that is not the storage's has no such path and shows up as "(no
            // preview)", not as a crash.
            const auto path = asha.backend().storage().objectPathFromUrl(
                answer.value(QStringLiteral("previewUrl")).toString());
            // At most 1 << 20 bytes, 1,048,576, are read. Latin-1 turns each byte into one
            // character, so even a real PDF's binary content passes through and can be compared by
            // its beginning.
            return path ? QString::fromLatin1(
                              await(asha.backend().storage().getData(*path, 1 << 20)))
                        : QStringLiteral("(no preview)");
        } catch (const backend::BackendError& e) {
            // Code and text are joined by one space, for instance "deadline-exceeded The office
            // document took too long to convert."; the expected results in the tables are written
            // in that form.
            return e.code() + u' ' + e.text();
        }
    }

    // A stand-in converter: a bash script that ends by writing `pdf` where the office suite
    // writes its PDF (after "--outdir").
    QString converter(const QByteArray& body) {
        const QString path = bin.filePath(QStringLiteral("converter%1").arg(++scripts));
        // The script drops arguments until "--outdir" is the first and takes the next one as the
        // output folder: with "--x --outdir /out file" it shifts once and sets out to /out. The
        // body can then use "$out" without knowing the rest of the command line, but the option
        // has to be there for the loop to end.
        EXPECT_TRUE(viewers_testing::writeProgram(
            path, "#!/bin/bash\nwhile [ \"$1\" != --outdir ]; do shift; done; out=\"$2\"\n" + body +
                      '\n'));
        return path;
    }

    // Holds the scripts and the files a case must not reach. It goes with the fixture, so each
    // test begins with an empty folder.
    QTemporaryDir bin;
    int messages = 0;
    // Counts the scripts made, so each has its own file name and a new one does not overwrite one
    // used before.
    int scripts = 0;
};

TEST_F(OfficeSandbox, TheConverterSeesItsDocumentAndNothingElseOfTheUsers) {
    if (base::Sandbox::program().isEmpty()) GTEST_SKIP() << "bubblewrap is not installed";
    viewers_testing::CountingServer server;
    // The file sits in the same folder as the converter itself and belongs to the same user, so
    // ordinary file permissions would let the script read it. If it stays hidden, the sandbox is
    // the reason.
    const QString secret = bin.filePath(QStringLiteral("patient-list.txt"));
    ASSERT_TRUE(viewers_testing::writeProgram(secret, "SECRET-123"));
    const QByteArray port = QByteArray::number(server.port());
    // Only the case about time meets the time limit: on a loaded machine the memory case would
    // meet it before it has asked for its memory.
    static constexpr std::chrono::milliseconds kShort{3000};
    // Static because the local struct below copies it in a default member initialiser, and a local
    // class may not use the function's automatic variables that way. It is the time each case gets
    // unless it names its own.
    static constexpr std::chrono::milliseconds kLong{60000};
    // The cases that try something forbidden write "none" when it fails, so they still deliver a
    // document. Without that, a blocked read and a converter that never started would both end in
    // the same conversion error, and the case would prove nothing. The first case shows that the
    // document itself does arrive, under /in.
    const struct {
        const char* what;
        QByteArray body;
        const char* result;
        std::chrono::milliseconds time = kLong;
    } cases[] = {
        {"converts its document", "cat /in/document.rtf > \"$out/document.pdf\"", "{\\rtf1 notes}"},
        {"reads another file of the user's",
         "cat '" + secret.toUtf8() +
             "' > \"$out/document.pdf\" 2>/dev/null || printf none > \"$out/document.pdf\"",
         "none"},
        {"lists the user's home",
         "ls '" + QDir::homePath().toUtf8() +
             "' > \"$out/document.pdf\" 2>/dev/null; [ -s \"$out/document.pdf\" ] || printf none > "
             "\"$out/document.pdf\"",
         "none"},
        {"connects to this computer",
         "(exec 3<>/dev/tcp/127.0.0.1/" + port +
             ") 2>/dev/null && printf reached > \"$out/document.pdf\" || printf none > "
             "\"$out/document.pdf\"",
         "none"},
        {"changes its document",
         "printf x >> /in/document.rtf 2>/dev/null && printf wrote > \"$out/document.pdf\" || "
         "printf none > \"$out/document.pdf\"",
         "none"},
        {"runs too long", "sleep 20",
         "deadline-exceeded The office document took too long to convert.", kShort},
        {"takes too much memory",
         "printf -v big '%*s' 400000000 '' && printf done > \"$out/document.pdf\"",
         "failed-precondition The office document could not be converted to PDF."},
    };
    for (const auto& c : cases) {
        // The memory limit is 256 << 20 bytes, 268,435,456. The memory case asks bash for a string
        // of 400,000,000 characters, which is over it, and the other scripts stay far below. The
        // time case sleeps 20 seconds against its limit of 3.
        LimitsScope limits({c.time, qint64(256) << 20});
        // Made anew in each turn of the loop: both scope objects end with the turn, so the limits
        // and the script of one case are not carried into the next.
        ConverterScope scope{converter(c.body)};
        EXPECT_EQ(convert(QStringLiteral("notes.rtf"), QByteArrayLiteral("{\\rtf1 notes}")),
                  QString::fromLatin1(c.result))
            << c.what;
    }
    // The other half of the connection case: the script said it could not connect, and the
    // listening side agrees. The count covers all the cases, as the server listens from before the
    // first one.
    EXPECT_EQ(server.connections(), 0);
}

// Where the sandbox cannot start the document is not converted at all, and the member is told.
TEST_F(OfficeSandbox, WithoutASandboxNothingIsConverted) {
    // A mark the converter would leave on the real file system if it were run directly. Its
    // absence at the end tells "refused" from "converted without the sandbox, and the result
    // thrown away".
    const QString ran = bin.filePath(QStringLiteral("ran"));
    ConverterScope scope{
        converter("touch '" + ran.toUtf8() + "'; printf x > \"$out/document.pdf\"")};
    const QString broken = bin.filePath(QStringLiteral("bwrap"));
    ASSERT_TRUE(viewers_testing::writeProgram(
        broken, "#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\nexit 1\n"));
    // Two ways to have no sandbox: no program at all, and a program that starts but fails with a
    // message on standard error and exit code 1. The second must not be read as a fault of the
    // document, so both have to give the same refusal, each followed by its own reason.
    const struct {
        const char* what;
        QString program;
        const char* said;
    } cases[] = {
        {"not installed", QString(), "bubblewrap is not installed"},
        {"not allowed here", broken, "bwrap: No permissions to creating new namespace"},
    };
    for (const auto& c : cases) {
        SandboxScope sandbox{c.program};
        const QString answer = convert(QStringLiteral("notes.docx"), QByteArrayLiteral("PK"));
        // Code, space and refusal text make up the beginning; what follows is free. The reason is
        // looked for separately, because it comes from the sandbox program in one of the cases.
        EXPECT_TRUE(answer.startsWith(QStringLiteral("unavailable ") +
                                      QString::fromLatin1(base::Sandbox::kRefusal)))
            << c.what << ": " << answer.toStdString();
        EXPECT_TRUE(answer.contains(QString::fromLatin1(c.said))) << c.what;
    }
    // Checked after both cases, so neither of them may have fallen back to running the converter
    // by itself.
    EXPECT_FALSE(QFile::exists(ran));
}

// The office suite itself, on a .doc whose HTML asks for a picture on this computer: it is
// converted, and nothing is fetched.
TEST_F(OfficeSandbox, ADocumentThatRefersToARemotePictureFetchesNothing) {
    // Both the office suite and the sandbox are needed. Where either is missing the test is
    // skipped and not passed, since a document that was never converted fetches nothing in any
    // case.
    if (backend::local::officeConverterProgram().isEmpty())
        GTEST_SKIP() << "no office converter on this computer";
    if (base::Sandbox::program().isEmpty()) GTEST_SKIP() << "bubblewrap is not installed";
    viewers_testing::CountingServer server;
    // The name ends in .doc although the content is HTML. The picture's address carries the port
    // of the counting server, so a fetch by the converter would arrive where it is counted.
    const QByteArray html = "<html><body><p>Discharge summary</p><img src=\"http://127.0.0.1:" +
                            QByteArray::number(server.port()) +
                            "/scan.png\" width=\"200\" height=\"200\"></body></html>";
    const QString pdf = convert(QStringLiteral("summary.doc"), html);
    // The converted PDF is the proof that the document was really processed; without it, zero
    // connections would say nothing.
    EXPECT_TRUE(pdf.startsWith(QStringLiteral("%PDF"))) << pdf.left(200).toStdString();
    // A connection still waiting in the listening socket is reported through the event loop, so
    // the loop is run once more before the count is read.
    testing_support::pump();
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(Viewers, FilesOpenOutsideOnlyWhenTheyAreNotProgramsAndShareFromTheCache) {
    useRealDownloader(asha);
    const QString pdf = store(QStringLiteral("summary.pdf"), QByteArrayLiteral("%PDF-1.4"));
    const QString program = store(QStringLiteral("setup.exe"), QByteArrayLiteral("MZ"));
    auto scope = asha.scope();
    await(attachment_viewer::openOutside(pdf, QStringLiteral("summary.pdf")));
    ASSERT_EQ(asha.platform().fileOpener->opened().size(), 1);
    // The other application gets the path of the cached copy and not the storage URL, so the file
    // must have been downloaded into this member's own folder first.
    EXPECT_TRUE(asha.platform().fileOpener->opened()[0].first.startsWith(DocCache().folder()));
    // Refused by the name: "setup.exe" has a runnable extension. The same file under the harmless
    // name "notes" is refused as well, as the next check shows, so renaming an attachment does not
    // get it opened.
    EXPECT_THROW(await(attachment_viewer::openOutside(program, QStringLiteral("setup.exe"))),
                 base::Error);
    EXPECT_THROW(await(attachment_viewer::openOutside(program, QStringLiteral("notes"))),
                 base::Error);  // "bin"
    // Still the one PDF from before: neither refused file reached the opener before its error was
    // raised.
    EXPECT_EQ(asha.platform().fileOpener->opened().size(), 1);

    // Saving and sharing twice reuse the one cached copy.
    ui::Navigator nav;
    // Saving and sharing take a widget to work from. The label is put on a navigator's page so
    // that this widget has a navigator around it, as in the program.
    auto* context = new QLabel(QStringLiteral("viewer"));
    nav.pushPage(context);
    for (int i = 0; i < 2; ++i) {
        await(attachment_viewer::saveToGallery(context, QStringLiteral("summary.pdf"), pdf));
        await(attachment_viewer::shareAttachment(context, QStringLiteral("summary.pdf"),
                                                 QStringLiteral("application/pdf"), pdf));
    }
    EXPECT_EQ(asha.platform().photoLibrary->saved().size(), 2);
    ASSERT_EQ(asha.platform().shareSheet->shares().size(), 2);
    // Equal paths show that the second share used the copy of the first and did not leave another
    // file behind.
    EXPECT_EQ(asha.platform().shareSheet->shares()[0].files.value(0).path,
              asha.platform().shareSheet->shares()[1].files.value(0).path);
}

// --- the document page

TEST_F(Viewers, TheDocumentPageOffersOnlyWhatItMayOpen) {
    auto scope = asha.scope();
    const QString url = store(QStringLiteral("notes.txt"), QByteArrayLiteral("hello"));
    // By name and type the last two would open in the PDF and the scan viewer, yet they must end
    // on the plain panel: where the URL points is checked before the viewer is chosen. They offer
    // no button either, since opening such a file elsewhere would read it just the same.
    const struct {
        const char* what;
        FsMessage message;
        bool button;
    } cases[] = {
        {"a text file from the storage", message(FsMsgType::Doc, "notes.txt", url), true},
        {"no URL", message(FsMsgType::Doc, "notes.txt", ""), false},
        {"a local path a peer wrote", message(FsMsgType::Doc, "a.pdf", "file:///etc/passwd"),
         false},
        {"a resource of the program",
         message(FsMsgType::Dicom, "a.dcm", "qrc:/assets/deployment.json"), false},
    };
    for (const auto& c : cases) {
        DesktopDocViewer page(c.message);
        auto* panel = qobject_cast<UnsupportedPanel*>(page.body());
        ASSERT_NE(panel, nullptr) << c.what;
        // The buttons are counted, not looked up by text: the one button is "open elsewhere", and
        // a page that may not open its file must have none at all.
        EXPECT_EQ(panel->findChildren<QAbstractButton*>().size(), c.button ? 1 : 0) << c.what;
    }
}

// In the dark theme the document page is dark too, so that its texts and icons (drawn in the
// theme's colours) stay readable: the unsupported file's name and the line under it. A scan's
// page is black in both themes, and so is its "open elsewhere" panel, whose texts are light.
// Each page is built in one theme and read in both, as after a switch of theme.
TEST_F(Viewers, TheDocumentPageIsReadableInBothThemes) {
    auto scope = asha.scope();
    const QString notes = store(QStringLiteral("notes.txt"), QByteArrayLiteral("x"));
    const QString scan = store(QStringLiteral("ct.dcm"), QByteArrayLiteral("x"));
    // The scan viewer that cannot start leaves its panel.
    DicomViewerModule::setPath(QStringLiteral("/nonexistent/zelqo-dicom-web.so"));
    const struct {
        const char* what;
        FsMessage message;
        bool alwaysDark;
    } cases[] = {
        {"a file that can't be shown", message(FsMsgType::Doc, "notes.txt", notes), false},
        {"a scan whose viewer cannot start", message(FsMsgType::Dicom, "CT chest.dcm", scan), true},
    };
    for (const auto& c : cases) {
        // Two cases, each built in two themes and read in two, give eight combinations. Reading a
        // page in the theme it was not built in catches colours that were fixed once in the
        // constructor.
        for (const ThemeData& built : {AppTheme::light(), AppTheme::dark()}) {
            AppTheme::apply(built);
            DesktopDocViewer viewer(c.message);
            viewer.resize(480, 640);
            viewer.show();
            ASSERT_NE(qobject_cast<UnsupportedPanel*>(viewer.body()), nullptr) << c.what;
            for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
                SCOPED_TRACE(QStringLiteral("%1, built %2, shown %3")
                                 .arg(QLatin1String(c.what),
                                      QLatin1String(built.dark ? "dark" : "light"),
                                      QLatin1String(theme.dark ? "dark" : "light"))
                                 .toStdString());
                AppTheme::apply(theme);
                // The change of theme reaches the widgets through events, so their palettes are
                // read after those have been handled.
                testing_support::pump();
                const QColor ground = viewer.palette().color(QPalette::Window);
                int checked = 0;
                for (QLabel* label : viewer.body()->findChildren<QLabel*>()) {
                    // Labels without text, such as those that carry an icon, have no ink to
                    // compare and would distort the count of texts checked.
                    if (label->text().isEmpty()) continue;
                    const QColor ink = label->palette().color(label->foregroundRole());
                    // Lightness runs from 0 to 255, and text must differ from its background by
                    // more than 90 in either direction. Ink of 200 on a ground of 20 passes with
                    // 180; ink of 90 on the same ground fails with 70. The absolute value lets one
                    // check serve both themes.
                    EXPECT_GT(std::abs(ink.lightness() - ground.lightness()), 90)
                        << label->text().toStdString();
                    ++checked;
                }
                EXPECT_EQ(ground.lightness() < 128, c.alwaysDark || theme.dark);
                // Guards against an empty pass: had no label been found, the loop above would have
                // compared nothing and still succeeded.
                EXPECT_GE(checked, 2);  // the file's name and the line under it
            }
        }
    }
    // The module's path and the theme belong to the whole program and not to this test, so both
    // are put back for the tests that follow.
    DicomViewerModule::setPath(std::nullopt);
    AppTheme::apply(AppTheme::light());
}

TEST_F(Viewers, OneImageOpensTheDocumentPageSeveralTheGallery) {
    auto scope = asha.scope();
    ui::Navigator nav;
    nav.resize(480, 800);
    nav.pushPage(new QLabel(QStringLiteral("chat")));
    nav.show();
    FsMessage only = message(FsMsgType::Image, std::nullopt,
                             store(QStringLiteral("a.png"), QByteArrayLiteral("x")));
    // Started without being awaited, because the test has to go on and look at the page that the
    // call opens. The label on the first page serves as the widget to open from.
    base::runDetached(attachment_viewer::openImageGallery(nav.findChild<QLabel*>(), {only}, only),
                      QString());
    ASSERT_TRUE(waitUntil([&] { return nav.findChild<DesktopDocViewer*>() != nullptr; }));
    nav.pop();
    testing_support::pump();

    // The gallery is built directly here, with index 1 as its start. Indexes count from 0 and
    // titles from 1, so it opens on "2 / 5" and index 4 reads "5 / 5".
    QList<FsMessage> five;
    for (int i = 0; i < 5; ++i) {
        FsMessage m = message(FsMsgType::Image, std::nullopt,
                              QStringLiteral("https://example.org/%1.jpg").arg(i));
        m.id = QStringLiteral("p%1").arg(i);
        five.append(m);
    }
    ImageGalleryScreen gallery(five, 1);
    EXPECT_EQ(gallery.barTitle(), QStringLiteral("2 / 5"));
    EXPECT_EQ(gallery.imageTitle(), QStringLiteral("Photo 2 of 5"));
    gallery.setCurrentIndex(4);
    EXPECT_EQ(gallery.barTitle(), QStringLiteral("5 / 5"));
    // Just the pages at 1 and 4 have been current; page 2 was passed over and does not exist yet,
    // so a long gallery does not load the pictures nobody looked at.
    EXPECT_EQ(gallery.page(2), nullptr);  // pages are made when first shown
}

TEST_F(Viewers, TheConversationOpensItsAttachmentsAndItsMedia) {
    const QString first = store(QStringLiteral("a.png"), QByteArrayLiteral("x"));
    const QString second = store(QStringLiteral("b.png"), QByteArrayLiteral("y"));
    const QString video =
        store(QStringLiteral("clip.mp4"), QByteArrayLiteral("not really a video"));
    // Written in this order, the messages are two pictures and then a video; the positions
    // expected further down all follow from it.
    const QStringList ids{QStringLiteral("img1"), QStringLiteral("img2"), QStringLiteral("vid1")};
    const QStringList urls{first, second, video};
    for (int i = 0; i < 3; ++i) {
        put(QStringLiteral("chats/%1/messages/%2").arg(chat, ids[i]),
            {{QStringLiteral("senderId"), b},
             {QStringLiteral("type"), i < 2 ? QStringLiteral("image") : QStringLiteral("video")},
             {QStringLiteral("attachmentUrl"), urls[i]},
             {QStringLiteral("attachmentName"), i < 2 ? QString() : QStringLiteral("clip.mp4")},
             {QStringLiteral("createdAt"), backend::Value::serverTimestamp()},
             {QStringLiteral("isDeleted"), false}});
        // The test clock moves on by a second after each message, so the server timestamps differ
        // and the order of the three is certain. With equal times, "newest first" would have no
        // fixed meaning.
        asha.advance(std::chrono::seconds(1));
    }
    ChatScreen* screen = openChat(asha, chat);
    auto scope = asha.scope();
    ASSERT_TRUE(waitUntil([&] { return screen->state().messages().size() == 3; }));
    ui::Navigator* nav = ui::Navigator::of(screen);
    ASSERT_NE(nav, nullptr);

    // Emits the signal the list sends when an attachment is clicked, so the chat screen's own
    // handling runs without the test having to find the bubble on the screen.
    emit screen->list()->attachmentActivated(QStringLiteral("img2"));
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<ImageGalleryScreen*>() != nullptr; }));
    // The gallery holds the two pictures and leaves the video out; in the chat's order img2 is the
    // second, hence "2 / 2".
    EXPECT_EQ(nav->findChild<ImageGalleryScreen*>()->barTitle(), QStringLiteral("2 / 2"));
    nav->pop();
    // The closed page must be gone before the next step, which looks for a page by its type and
    // could otherwise find the old one and pass at once.
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<ImageGalleryScreen*>() == nullptr; }));

    emit screen->list()->attachmentActivated(QStringLiteral("vid1"));
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<DesktopDocViewer*>() != nullptr; }));
    // The bytes are not a video, but the body is chosen by the type of the message. What the
    // player makes of the content is of no interest here.
    EXPECT_NE(qobject_cast<VideoPlayerView*>(nav->findChild<DesktopDocViewer*>()->body()), nullptr);
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<DesktopDocViewer*>() == nullptr; }));

    emit screen->header()->mediaRequested();
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<ChatMediaScreen*>() != nullptr; }));
    ChatMediaScreen* media = nav->findChild<ChatMediaScreen*>();
    ASSERT_TRUE(waitUntil([&] { return !media->isLoading(); }));
    // Pictures and videos share this tab, so all three messages have a cell: the video in 0, img2
    // in 1 and img1 in 2.
    EXPECT_EQ(media->mediaGrid()->cellCount(), 3);

    // Its tiles open the gallery and the player: newest first, so the video leads and the
    // gallery runs in the tab's order.
    QTest::mouseClick(media->mediaGrid()->cellAt(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<ImageGalleryScreen*>() != nullptr; }));
    // The same picture that opened as "2 / 2" from the chat is "1 / 2" here, because this gallery
    // takes the newest first order of the tab, with the video left out.
    EXPECT_EQ(nav->findChild<ImageGalleryScreen*>()->barTitle(), QStringLiteral("1 / 2"));
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<ImageGalleryScreen*>() == nullptr; }));
    QTest::mouseClick(media->mediaGrid()->cellAt(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<DesktopDocViewer*>() != nullptr; }));
    EXPECT_NE(qobject_cast<VideoPlayerView*>(nav->findChild<DesktopDocViewer*>()->body()), nullptr);
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return nav->findChild<DesktopDocViewer*>() == nullptr; }));
}

// --- a viewer closed before its file has come

// Downloads that wait until the test lets them finish or fail, as a slow network would.
class HeldDownloader final : public platform::HttpDownloader {
public:
    QCoro::Task<qint64> download(QUrl url, QString targetPath,
                                 platform::DownloadProgressFn onProgress) override {
        // Each download gets a gate of its own and is listed before it waits, so a test that sees
        // pending() above zero knows that the viewer's request has got this far.
        base::Promise<bool> gate;
        held_.append(gate);
        requested_.append(url);
        // Reports zero bytes of an unknown total (-1), so the viewer has its progress display up
        // when it is closed, as with a real download that stalls after starting.
        if (onProgress) onProgress(0, -1);
        const bool ok = co_await gate;
        if (!ok) throw platform::DownloadError(QStringLiteral("Download failed: reset"), 0);
        // The test removes the whole cache folder between its cases, so the folder is made again
        // here before the file is opened.
        QDir().mkpath(QFileInfo(targetPath).absolutePath());
        QFile file(targetPath);
        if (!file.open(QIODevice::WriteOnly)) throw platform::DownloadError(targetPath, 0);
        // The same short text whatever was asked for: it starts like a PDF but is not a whole one.
        // What matters is that bytes arrive after the viewer has gone, not that they can be shown.
        co_return file.write(QByteArrayLiteral("%PDF-1.4 not a whole file"));
    }
    [[nodiscard]] int pending() const { return int(held_.size()); }
    [[nodiscard]] const QList<QUrl>& requested() const { return requested_; }
    void releaseAll(bool ok) {
        // The list is emptied before the first gate opens. Should a download that goes on start
        // another one, that one is added to the new list, is left waiting, and does not disturb
        // the list being walked.
        for (base::Promise<bool> gate : std::exchange(held_, {})) gate.resolve(ok);
    }

private:
    // Gates of the downloads still waiting, in the order they were asked for; releaseAll() takes
    // them all out.
    QList<base::Promise<bool>> held_;
    // Unlike the gates, the addresses are never taken out again. A test that wants to know whether
    // its own case made a request compares the size before and after.
    QList<QUrl> requested_;
};

// Each viewer that fetches its file is closed while the download hangs; the download then
// ends, well or badly, and nothing may reach into the closed page.
TEST_F(Viewers, AViewerClosedWhileItsFileDownloadsIsLeftAlone) {
    const QString pdf = store(QStringLiteral("report.pdf"), QByteArrayLiteral("%PDF-1.4"));
    const QString clip = store(QStringLiteral("clip.mp4"), QByteArrayLiteral("not a video"));
    const QString scan = store(QStringLiteral("ct.dcm"), QByteArrayLiteral("DICM"));
    const QString sheet = store(QStringLiteral("q3.xlsx"), QByteArrayLiteral("PK"));
    // An office file that already has a rendition: the page opens the PDF at once and downloads
    // that, so the held download comes from the preview and not from a conversion.
    FsMessage office = message(FsMsgType::Doc, "q3.xlsx", sheet, pdf);
    const struct {
        const char* what;
        FsMessage message;
        bool ok;
    } cases[] = {
        {"a PDF, then its bytes", message(FsMsgType::Doc, "report.pdf", pdf), true},
        {"a PDF, then a failure", message(FsMsgType::Doc, "report.pdf", pdf), false},
        {"an office file's rendition", office, true},
        {"a video, then its bytes", message(FsMsgType::Video, "clip.mp4", clip), true},
        {"a video, then a failure", message(FsMsgType::Video, "clip.mp4", clip), false},
        {"a scan, then its bytes", message(FsMsgType::Dicom, "ct.dcm", scan), true},
        {"a scan, then a failure", message(FsMsgType::Dicom, "ct.dcm", scan), false},
    };
    auto scope = asha.scope();
    auto held = std::make_shared<HeldDownloader>();
    // Put in place before the first viewer opens. The shared pointer is kept by the test as well,
    // which is how it can let the downloads go later.
    asha.env().provide<platform::HttpDownloader>(held);
    DicomViewerModule::setPath(QStringLiteral(ZELQO_DICOM_WEB_MODULE));
    ui::Navigator nav;
    nav.resize(640, 720);
    nav.pushPage(new QLabel(QStringLiteral("chat")));
    nav.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy every time: a kept one would not be downloaded.
        QDir(DocCache().folder()).removeRecursively();
        const int before = int(held->requested().size());
        base::runDetached(attachment_viewer::openAttachment(nav.findChild<QLabel*>(), c.message),
                          QString());
        // A QPointer becomes null when its object is destroyed, so it can be asked after the page
        // has gone, where a plain pointer would just dangle.
        QPointer<DesktopDocViewer> viewer;
        ASSERT_TRUE(waitUntil([&] { return (viewer = nav.findChild<DesktopDocViewer*>()); }));
        // Closing before the request is made would test nothing. The long limit is for the scan
        // cases, where the web engine and its page have to start before the scan is asked for.
        ASSERT_TRUE(waitUntil([&] { return held->pending() > 0; }, 60000));
        EXPECT_GT(held->requested().size(), before);
        nav.pop();
        ASSERT_TRUE(waitUntil([&] {
            // Objects given to deleteLater() are destroyed when control returns to the event loop
            // they belong to, which does not happen inside a test body. Sending the DeferredDelete
            // events by hand destroys the page now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return viewer.isNull();
        }));
        // The order is the point of the test: the download ends only once the page is certainly
        // destroyed. A continuation that still used the page would touch freed memory here, in the
        // success cases as well as in the failures.
        held->releaseAll(c.ok);
        testing_support::pump();
        // The continuations have run by now and may have scheduled deletions of their own, so
        // those are carried out too before the next case begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(held->pending(), 0);
    }
    DicomViewerModule::setPath(std::nullopt);
}

// A PDF of several pages, each with a heading and lines of text.
QByteArray longPdf(int pages) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter p(&writer);
    for (int page = 0; page < pages; ++page) {
        // A new writer already has its first page open, so a page is added before each one but the
        // first: six pages take five calls. Adding one each time would put a blank page in front.
        if (page) writer.newPage();
        p.drawText(600, 900, QStringLiteral("Discharge summary, page %1").arg(page + 1));
        for (int line = 0; line < 20; ++line)
            p.drawText(600, 1600 + line * 400,
                       QStringLiteral("Observations stable, %1.").arg(line));
    }
    // The painter must be ended before the buffer is read, because the closing parts of the PDF
    // are written at that point; earlier the bytes would not make a complete document.
    p.end();
    return buffer.data();
}

// Opened from a chat, a PDF moves with the paging keys where the focus is, without a click
// on it first: Page Down and Page Up by a screenful, End to its last page, Home to its first.
TEST_F(Viewers, ThePagingKeysMoveThroughAPdf) {
    auto scope = asha.scope();
    useRealDownloader(asha);
    const QString pdf = store(QStringLiteral("summary.pdf"), longPdf(6));
    ui::Navigator nav;
    nav.resize(520, 720);
    nav.pushPage(new QLabel(QStringLiteral("chat")));
    nav.show();
    base::runDetached(attachment_viewer::openAttachment(
                          nav.findChild<QLabel*>(), message(FsMsgType::Doc, "summary.pdf", pdf)),
                      QString());
    PdfDocumentView* view = nullptr;
    // Loaded means that the file was fetched and parsed. The view is looked up again at each try,
    // because the page is still being opened when the wait begins.
    ASSERT_TRUE(waitUntil(
        [&] {
            view = nav.findChild<PdfDocumentView*>();
            return view && view->state() == PdfDocumentView::State::Loaded;
        },
        20000));
    QScrollBar* bar = view->pdfView()->verticalScrollBar();
    // The steps below go down two screenfuls and expect exactly twice the page step; in a shorter
    // range the second would stop at the end. The range also settles with the layout, which may
    // follow the loading, hence a wait and not a plain check.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 2 * bar->pageStep(); }));
    QWidget* focus = nav.focusWidget();
    ASSERT_NE(focus, nullptr);
    // The focus may be on the view itself or on something inside it. Either way the keys work
    // without a click, which is what the reader of a document expects.
    EXPECT_TRUE(focus == view->pdfView() || view->pdfView()->isAncestorOf(focus));

    // The expected positions are functions so that the scroll bar is read after the key was
    // handled. With a page step of 600 the run would be 600, 1200, 600, the maximum, 0; each step
    // starts from where the one before left off.
    const struct {
        Qt::Key key;
        std::function<int()> expected;
    } steps[] = {
        {Qt::Key_PageDown, [&] { return bar->pageStep(); }},
        {Qt::Key_PageDown, [&] { return 2 * bar->pageStep(); }},
        {Qt::Key_PageUp, [&] { return bar->pageStep(); }},
        {Qt::Key_End, [&] { return bar->maximum(); }},
        {Qt::Key_Home, [&] { return 0; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        // The key goes to whatever has the focus at that moment, as from a real keyboard; if one
        // step moved the focus away, the next would show it.
        QTest::keyClick(nav.focusWidget(), step.key);
        EXPECT_EQ(bar->value(), step.expected());
    }
    // Keys that reach the zoom buttons move the pages too.
    auto* zoom = view->findChild<QAbstractButton*>();
    ASSERT_NE(zoom, nullptr);
    QTest::keyClick(zoom, Qt::Key_End);
    // The bar stood at 0 after Home, so reaching its maximum can only come from the key that was
    // sent to the button.
    EXPECT_EQ(bar->value(), bar->maximum());
    // Pages are counted from 0, so above 0 means that the navigator has followed the scrolling off
    // the first page.
    EXPECT_GT(view->pdfView()->pageNavigator()->currentPage(), 0);
}

// The Docs tab opens the program's own viewer, never an outside application, and its times
// are in the program's 24-hour format.
TEST_F(Viewers, TheMediaScreensDocsOpenInTheProgramsViewerWithTwentyFourHourTimes) {
    const QString pdf = store(QStringLiteral("summary.pdf"), QByteArrayLiteral("%PDF-1.4"));
    // The time is given in local time and shown in local time, so the expected text is the same in
    // whatever zone the test runs. An evening hour is used because 21:07 would read 9:07 in a
    // 12-hour format, while a morning hour could look alike in both.
    put(QStringLiteral("chats/%1/messages/doc1").arg(chat),
        {{QStringLiteral("senderId"), b},
         {QStringLiteral("type"), QStringLiteral("doc")},
         {QStringLiteral("attachmentUrl"), pdf},
         {QStringLiteral("attachmentName"), QStringLiteral("summary.pdf")},
         {QStringLiteral("createdAt"),
          backend::Timestamp::fromDateTime(base::DateTime::fromQDateTime(
              QDateTime(QDate(2024, 3, 5), QTime(21, 7), Qt::LocalTime)))},
         {QStringLiteral("isDeleted"), false}});
    auto scope = asha.scope();
    ui::Navigator nav;
    nav.resize(480, 800);
    auto* screen = new ChatMediaScreen(chat, QStringLiteral("Ben"));
    nav.pushPage(screen);
    nav.show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->docsList()->rowCount(), 1);
    EXPECT_EQ(screen->docsList()->row(0).subtitle, QStringLiteral("Mar 5, 2024 · 21:07"));
    screen->docsList()->activate(0);
    ASSERT_TRUE(waitUntil([&] { return nav.findChild<DesktopDocViewer*>() != nullptr; }));
    // The launcher for outside addresses notes what it opens; nothing there, together with the
    // page found above, shows that the document stayed in the program.
    EXPECT_TRUE(asha.platform().urlLauncher->opened().isEmpty());
}

// --- the chat media screen

TEST(ChatMediaLists, SplitsNewestFirstAndFindsLinksInAnyCase) {
    auto at = [](FsMsgType type, const QString& body, bool deleted = false) {
        FsMessage m;
        m.type = type;
        m.body = body;
        m.isDeleted = deleted;
        return m;
    };
    // The picture and the video go to media, so the newer video leads. The scan and the audio go
    // to docs, with the scan first. Of the texts, one has a link, one has none and one is deleted,
    // which leaves a single entry under links.
    const QList<FsMessage> oldestFirst{at(FsMsgType::Image, {}),
                                       at(FsMsgType::Text, "see HTTPS://a.org/x and http://b.org"),
                                       at(FsMsgType::Text, "no link"),
                                       at(FsMsgType::Audio, {}),
                                       at(FsMsgType::Text, "https://gone.org", true),
                                       at(FsMsgType::Video, {}),
                                       at(FsMsgType::Dicom, {})};
    const ChatMediaLists lists = ChatMediaLists::from(oldestFirst);
    ASSERT_EQ(lists.media.size(), 2);
    EXPECT_EQ(lists.media[0].type, FsMsgType::Video);
    ASSERT_EQ(lists.links.size(), 1);
    // The link keeps the capitals it was written with and ends at the space; of the two addresses
    // in the text the first one is taken.
    EXPECT_EQ(ChatMediaLists::firstLink(*lists.links[0].body), QStringLiteral("HTTPS://a.org/x"));
    ASSERT_EQ(lists.docs.size(), 2);
    EXPECT_EQ(lists.docs[0].type, FsMsgType::Dicom);
}

TEST_F(Viewers, TheMediaScreenFollowsTheChat) {
    sendText(asha, chat, QStringLiteral("Guidelines: https://example.org/sepsis"));
    auto scope = asha.scope();
    ChatMediaScreen screen(chat, QStringLiteral("Ben"));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    // The one text with a link fills the links tab, while the media tab stays empty and shows its
    // own sentence; tab 0 is media.
    EXPECT_EQ(screen.linksList()->rowCount(), 1);
    EXPECT_EQ(screen.mediaGrid()->cellCount(), 0);
    EXPECT_EQ(screen.emptyText(0), QStringLiteral("No photos or videos shared in this chat yet."));
    screen.linksList()->activate(0);
    ASSERT_TRUE(waitUntil([&] { return !asha.platform().urlLauncher->opened().isEmpty(); }));
    EXPECT_EQ(asha.platform().urlLauncher->opened().constFirst().toString(),
              QStringLiteral("https://example.org/sepsis"));
    // A video is never fetched as a picture: its thumbnail, else an icon.
    FsMessage video = message(FsMsgType::Video, "clip.mp4", "file:///v.mp4");
    // The attachment's own URL is not used even when there is nothing else to show: an empty
    // result stands for the icon. Once a thumbnail is known, it is taken.
    EXPECT_EQ(MediaGrid::imageUrlOf(video), QString());
    video.thumbnailUrl = QStringLiteral("file:///v.jpg");
    EXPECT_EQ(MediaGrid::imageUrlOf(video), QStringLiteral("file:///v.jpg"));
}

// A message may name a picture anywhere: the media grid and the peer's picture strip show only
// the storage's own, as the bubbles and the gallery do; a local file is never read.
TEST_F(Viewers, TheMediaGridAndThePeersStripShowOnlyPicturesOfTheStorage) {
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("private.png"));
    {
        // A real picture that could be decoded, so that showing it would succeed if the address
        // were accepted; a missing or broken file would stay off the screen for the wrong reason.
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(secret, "PNG"));
    }
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImage(16, 16, QImage::Format_RGB32).save(&png, "PNG");
    const QString stored = store(QStringLiteral("knee.png"), png.data());
    // One picture of the storage, then the same local file in two forms, as a file URL and as a
    // bare path. A check that looks for the scheme alone could let the bare path through.
    const struct {
        const char* id;
        QString url;
    } photos[] = {{"p1", stored}, {"p2", QUrl::fromLocalFile(secret).toString()}, {"p3", secret}};
    for (const auto& p : photos) {
        put(QStringLiteral("chats/%1/messages/%2").arg(chat, QLatin1String(p.id)),
            {{QStringLiteral("senderId"), b},
             {QStringLiteral("type"), QStringLiteral("image")},
             {QStringLiteral("attachmentUrl"), p.url},
             {QStringLiteral("attachmentName"), QStringLiteral("x.png")},
             {QStringLiteral("createdAt"), backend::Value::serverTimestamp()},
             {QStringLiteral("isDeleted"), false}});
    }
    auto scope = asha.scope();
    useRealDownloader(asha);
    // Collects the addresses that the page's picture views were given, leaving out views without
    // one. A refused picture must not get as far as a view's address, since that is where loading
    // starts.
    const auto fetched = [](QWidget& page) {
        QStringList out;
        for (ui::NetworkImageView* view : page.findChildren<ui::NetworkImageView*>()) {
            if (!view->url().isEmpty()) out << view->url().toString();
        }
        return out;
    };
    ChatMediaScreen media(chat, QStringLiteral("Ben"));
    media.resize(420, 640);
    media.show();
    // All three messages keep their cells: a refused picture is not hidden from the grid, it just
    // is not loaded.
    ASSERT_TRUE(waitUntil([&] { return media.mediaGrid()->cellCount() == 3; }));
    // Without this check a grid that shows no pictures at all would pass the two that follow.
    EXPECT_TRUE(fetched(media).contains(stored));
    EXPECT_FALSE(fetched(media).contains(QUrl::fromLocalFile(secret).toString()));
    EXPECT_FALSE(fetched(media).contains(secret));

    PeerProfileScreen peer(b);
    peer.resize(420, 900);
    peer.show();
    // The state lists all three pictures, so the choice of what may be shown is left to the strip,
    // and it is the strip's views that are examined.
    ASSERT_TRUE(waitUntil([&] { return peer.state().sharedImages().size() == 3; }));
    testing_support::pump();
    EXPECT_FALSE(fetched(peer).contains(QUrl::fromLocalFile(secret).toString()));
    EXPECT_FALSE(fetched(peer).contains(secret));
    EXPECT_TRUE(fetched(peer).contains(stored));
}

// --- DICOM

QString fixtureScan(const QString& folder, const QString& name, const ScanSpec& spec) {
    const QString path = folder + u'/' + name;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that gives one back.
    EXPECT_TRUE(viewers_testing::writeScan(path, spec)) << name.toStdString();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return path;
}

TEST(DicomScan, DecodesUncompressedRleAndJpegLosslessScansToTheSameSamples) {
    QTemporaryDir dir;
    for (const ScanCoding coding :
         {ScanCoding::Uncompressed, ScanCoding::Rle, ScanCoding::JpegLossless}) {
        // The spec reads rows, columns, frames, coding, window centre and width. Rows and columns
        // differ on purpose, so that a decoder that swapped them would be caught.
        const ScanSpec spec{64, 80, 3, coding, 1500, 2000};
        const DicomScan scan = DicomFileReader::read(
            fixtureScan(dir.path(), QStringLiteral("s%1.dcm").arg(int(coding)), spec));
        EXPECT_EQ(scan.rows, 64);
        EXPECT_EQ(scan.columns, 80);
        EXPECT_EQ(scan.frames, 3);
        EXPECT_EQ(scan.photometric, QStringLiteral("MONOCHROME2"));
        EXPECT_EQ(scan.windowCenter, 1500);
        EXPECT_EQ(scan.windowWidth, 2000);
        // The expected samples come straight from the spec and have not been through any coding.
        // As all three codings are compared with them, the three agree with each other too.
        EXPECT_EQ(scan.pixels, viewers_testing::phantomPixels(spec)) << "coding " << int(coding);
        // One frame is 64 x 80 samples of 2 bytes, 10,240 bytes. Frames count from 0, so 2 is the
        // last of three, and asking for 3 gives empty bytes instead of reading past the end.
        EXPECT_EQ(scan.frame(2).size(), 64 * 80 * 2);
        EXPECT_TRUE(scan.frame(3).isEmpty());
    }
    QFile junk(dir.filePath(QStringLiteral("junk.dcm")));
    junk.open(QIODevice::WriteOnly);
    junk.write("not a scan");
    junk.close();
    EXPECT_THROW(DicomFileReader::read(junk.fileName()), base::Error);
}

// A dose grid's 32-bit samples come with its scaling, and its tags give the window the page
// opens with: the phantom's own values, as a 16-bit scan of it gives.
TEST(DicomScan, ReadsA32BitDoseGridWithItsScaling) {
    QTemporaryDir dir;
    const ScanSpec spec{40, 48, 15, ScanCoding::Uncompressed, 0, 0, true};
    const DicomScan scan =
        DicomFileReader::read(fixtureScan(dir.path(), QStringLiteral("rtdose.dcm"), spec));
    EXPECT_EQ(scan.bitsAllocated, 32);
    EXPECT_EQ(scan.frames, 15);
    EXPECT_EQ(scan.modality, QStringLiteral("RTDOSE"));
    EXPECT_DOUBLE_EQ(scan.slope, 0.001);
    EXPECT_EQ(scan.pixels, viewers_testing::phantomPixels(spec));
    // At 4 bytes a sample a frame is 40 x 48 x 4, 7,680 bytes. A frame size worked out for 16 bits
    // would be half of that and cut each frame in two.
    EXPECT_EQ(scan.frame(14).size(), 40 * 48 * 4);
    const QJsonObject tags = QJsonDocument::fromJson(scan.metaJson()).object();
    // The same phantom without the dose grid serves as the measure: its smallest and largest
    // values have to come out of the 32-bit scan once the scaling is applied.
    ScanSpec sixteen = spec;
    sixteen.doseGrid = false;
    const DicomScan plain =
        DicomFileReader::read(fixtureScan(dir.path(), QStringLiteral("ct.dcm"), sixteen));
    const QJsonObject plainTags = QJsonDocument::fromJson(plain.metaJson()).object();
    // A stored dose sample of 3,000,000 times 0.001 is 3000, the value the 16-bit scan holds
    // directly. The tolerance of 1.0 leaves room for rounding but not for a scaling left out,
    // which would be wrong a thousandfold.
    for (const char* key : {"min", "max"}) {
        EXPECT_NEAR(tags.value(QLatin1String(key)).toDouble(),
                    plainTags.value(QLatin1String(key)).toDouble(), 1.0)
            << key;
    }
    EXPECT_GT(tags.value(QStringLiteral("max")).toDouble(), 3000);
}

// Damaged scans the decoder would trust: a length that says 2 GB follow, a run-length header
// with more segments than there can be. They are refused before the decoder reads them.
TEST(DicomScan, RefusesDeclaredLengthsPastTheFileAndRunLengthHeadersThatDoNotFit) {
    QTemporaryDir dir;
    // The length is given because the tag ends in a zero byte, at which a plain C string would
    // stop. The item marker below has a zero inside it for the same reason.
    const QByteArray pixelTag("\xe0\x7f\x10\x00", 4);
    const QByteArray item("\xfe\xff\x00\xe0", 4);
    const struct Case {
        const char* name;
        ScanCoding coding;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"pixel length", ScanCoding::Uncompressed,
         [&](QByteArray& bytes) {
             // Searched from the end, as the pixel data comes last and the same four bytes might
             // turn up earlier. In the explicit form of a DICOM element, 4 bytes of tag, 2 of type
             // and 2 reserved precede the length, so it starts at offset 8; the new value is
             // 2,147,483,632.
             const qsizetype at = bytes.lastIndexOf(pixelTag);
             ASSERT_GE(at, 0);
             bytes.replace(at + 8, 4, QByteArray("\xf0\xff\xff\x7f", 4));
         }},
        {"segment count", ScanCoding::Rle,
         [&](QByteArray& bytes) {
             // Compressed pixel data is a row of items. The first holds the offset table, and the
             // search goes on 8 bytes later, past that item's tag and length, to find the first
             // fragment.
             const qsizetype table = bytes.indexOf(item, bytes.lastIndexOf(pixelTag));
             const qsizetype fragment = bytes.indexOf(item, table + 8);
             ASSERT_GT(fragment, table);
             // The fragment's content starts after its own 8 bytes of tag and length, with the
             // number of segments. A DICOM run-length header has room for 15 offsets, so 99 would
             // send a decoder reading beyond it.
             bytes[fragment + 8] = char(99);
         }},
    };
    for (const Case& c : cases) {
        const ScanSpec spec{16, 16, 1, c.coding, 0, 0};
        QFile file(
            fixtureScan(dir.path(), QStringLiteral("damaged%1.dcm").arg(int(c.coding)), spec));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        // The file is read once undamaged. The refusal further down can then be put down to the
        // changed bytes and not to a fixture that was never readable.
        EXPECT_NO_THROW((void)DicomFileReader::read(file.fileName())) << c.name;
        c.damage(bytes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        EXPECT_THROW((void)DicomFileReader::read(file.fileName()), base::Error) << c.name;
    }
}

QUrl schemeUrl(const QString& route, const QString& source,
               std::optional<int> index = std::nullopt) {
    QUrl url(QStringLiteral("zelqo-dicom://app") + route);
    QUrlQuery query;
    // The source is itself a URL and may contain "?", "&" or "=". Encoded first, it stays one
    // value of the query; otherwise its own parameters would be taken for those of the scheme.
    query.addQueryItem(QStringLiteral("src"), QString::fromUtf8(QUrl::toPercentEncoding(source)));
    // The index is left out for the tags and the page, which belong to the whole scan; frames need
    // it.
    if (index) query.addQueryItem(QStringLiteral("index"), QString::number(*index));
    url.setQuery(query);
    return url;
}

// Follows the requests the page makes: the page itself, then the tags, then single frames. After
// that come the refusals, in two kinds: an unknown route, host or frame is not answered at all,
// while trouble with a scan is answered with an "error" text that the page can show.
TEST_F(Viewers, TheSchemeServesThePageTheTagsAndTheFrames) {
    QTemporaryDir dir;
    const ScanSpec spec{48, 64, 2, ScanCoding::Rle, 1800, 2400};
    QFile file(fixtureScan(dir.path(), QStringLiteral("ct.dcm"), spec));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString url = store(QStringLiteral("ct.dcm"), file.readAll());
    useRealDownloader(asha);
    auto scope = asha.scope();
    DicomScanSource source;

    const DicomScanSource::Answer page = await(source.answer(DicomScanSource::pageUrl()));
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.mimeType, QByteArrayLiteral("text/html"));
    EXPECT_TRUE(page.body.contains("window.loadDicomUrl"));

    const DicomScanSource::Answer meta =
        await(source.answer(schemeUrl(QStringLiteral("/scan/meta"), url)));
    ASSERT_TRUE(meta.ok);
    const QJsonObject tags = QJsonDocument::fromJson(meta.body).object();
    EXPECT_EQ(tags.value(QStringLiteral("rows")).toInt(), 48);
    EXPECT_EQ(tags.value(QStringLiteral("columns")).toInt(), 64);
    EXPECT_EQ(tags.value(QStringLiteral("frames")).toInt(), 2);
    EXPECT_EQ(tags.value(QStringLiteral("windowCenter")).toDouble(), 1800);
    EXPECT_EQ(tags.value(QStringLiteral("windowWidth")).toDouble(), 2400);
    EXPECT_EQ(tags.value(QStringLiteral("bitsAllocated")).toInt(), 16);

    const DicomScanSource::Answer frame =
        await(source.answer(schemeUrl(QStringLiteral("/scan/frame"), url, 1)));
    ASSERT_TRUE(frame.ok);
    // Skips the first frame, 48 x 64 x 2 = 6,144 bytes. As the scan has two frames, what is left
    // is exactly the second, the one with index 1.
    EXPECT_EQ(frame.body, viewers_testing::phantomPixels(spec).mid(48 * 64 * 2));
    EXPECT_FALSE(await(source.answer(schemeUrl(QStringLiteral("/scan/frame"), url, 2))).ok);
    EXPECT_FALSE(await(source.answer(QUrl(QStringLiteral("zelqo-dicom://app/other")))).ok);
    EXPECT_FALSE(
        await(source.answer(QUrl(QStringLiteral("zelqo-dicom://elsewhere/index.html")))).ok);

    // A source outside the storage is refused in words, and nothing is fetched.
    const DicomScanSource::Answer refused = await(source.answer(
        schemeUrl(QStringLiteral("/scan/meta"), QStringLiteral("file:///etc/passwd"))));
    // The reason comes in the body as JSON, under the same route as the tags, so the page can tell
    // its reader why the scan does not open.
    EXPECT_TRUE(QJsonDocument::fromJson(refused.body).object().contains(QStringLiteral("error")));
    // A scan the decoder crashes on is an error of that scan alone.
    const DicomScanSource::Answer crashed = await(source.answer(
        schemeUrl(QStringLiteral("/scan/meta"),
                  store(QStringLiteral("aborting.dcm"), viewers_testing::abortingScan()))));
    EXPECT_EQ(QJsonDocument::fromJson(crashed.body).object().value(QStringLiteral("error")),
              QStringLiteral("The decoder failed on this file"));
    // Asked again after the crash: the source goes on answering for a sound scan, so the failure
    // was not carried over.
    EXPECT_TRUE(await(source.answer(schemeUrl(QStringLiteral("/scan/meta"), url))).ok);
    // The address becomes a string inside a script, so a quotation mark in it has to be escaped;
    // otherwise it would end the string and the rest would run as code.
    EXPECT_EQ(DicomWebView::loadScript(QStringLiteral("a\"b")),
              QStringLiteral("window.loadDicomUrl(\"a\\\"b\")"));
}

QVariant runScript(QWebEnginePage* page, const QString& script) {
    // The engine answers through a callback, so the wait keeps the event loop running until the
    // value has come. If none comes in 20 seconds, an invalid QVariant is returned, which callers
    // see as an empty map or text.
    std::optional<QVariant> result;
    page->runJavaScript(script, [&result](const QVariant& v) { result = v; });
    waitUntil([&] { return result.has_value(); }, 20000);
    return result.value_or(QVariant());
}

QVariantMap viewerState(QWebEnginePage* page) {
    // A map without the key asked for gives 0 or false, so the waits below can poll it while the
    // page is still loading and just see "not ready yet".
    return runScript(page, QStringLiteral("window.dicomViewer.state()")).toMap();
}

// The canvas as drawn, as a PNG file.
QImage canvasShot(QWebEnginePage* page, const QString& file) {
    // The canvas gives a data URL, a short prefix and a comma before the base64 text, so the part
    // after the first comma is what gets decoded. This is the canvas alone, without the page's
    // other elements.
    const QString data =
        runScript(page, QStringLiteral("document.getElementById('view').toDataURL('image/png')"))
            .toString();
    const QByteArray png = QByteArray::fromBase64(data.section(u',', 1).toLatin1());
    QImage image = QImage::fromData(png, "PNG");
    image.save(shotsFolder() + u'/' + file);
    return image;
}

double meanGrey(const QImage& image) {
    // An undecodable picture gives -1, below each limit the callers set, so it cannot pass for a
    // dark picture.
    if (image.isNull()) return -1;
    double sum = 0;
    // Scaled to 64 x 64 without keeping the proportions, so the mean is taken over 4,096 grey
    // values from 0 to 255 whatever the size of the picture.
    const QImage small = image.scaled(64, 64).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) sum += small.pixelColor(x, y).value();
    }
    return sum / (small.width() * small.height());
}

TEST_F(Viewers, ThePageDrawsEachFixtureScanAndFollowsWindowLevelAndFrames) {
    QTemporaryDir dir;
    // Between them the scans cover each coding, one and several frames, 32-bit samples and scans
    // with and without a window of their own. The multi-frame ones have at least four frames,
    // because the loop below goes to the frame with index 3.
    const struct {
        const char* name;
        ScanSpec spec;
    } scans[] = {
        {"mono16_uncompressed", {256, 256, 1, ScanCoding::Uncompressed, 1800, 3600}},
        {"mono16_jpeg_lossless", {200, 240, 1, ScanCoding::JpegLossless, 0, 0}},
        {"mono16_rle_multiframe", {160, 192, 4, ScanCoding::Rle, 2000, 2000}},
        {"dose32_multiframe", {120, 160, 15, ScanCoding::Uncompressed, 0, 0, true}},
    };
    useRealDownloader(asha);
    auto scope = asha.scope();
    for (const auto& scan : scans) {
        const QString name = QString::fromLatin1(scan.name);
        QFile file(fixtureScan(dir.path(), name + QStringLiteral(".dcm"), scan.spec));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString url = store(name + QStringLiteral(".dcm"), file.readAll());

        DicomWebView view(programDicomWebHooks(), url);
        view.resize(640, 560);
        view.show();
        // Two different things are waited for: first that the page has loaded in the view, then,
        // below, that the page reports the scan itself as ready. The second cannot be asked before
        // the first.
        ASSERT_TRUE(waitUntil([&] { return view.isReady(); }, 60000)) << scan.name;
        QWebEnginePage* page = view.webView()->page();
        ASSERT_TRUE(waitUntil(
            [&] { return viewerState(page).value(QStringLiteral("ready")).toBool(); }, 30000))
            << scan.name << " "
            << viewerState(page).value(QStringLiteral("error")).toString().toStdString();
        const QVariantMap state = viewerState(page);
        EXPECT_EQ(state.value(QStringLiteral("frames")).toInt(), scan.spec.frames);
        // A scan without a window leaves the choice to the page, so there is no exact value to
        // compare. Where the scan brings one, it has to be taken over unchanged.
        if (scan.spec.windowWidth > 0) {
            EXPECT_EQ(state.value(QStringLiteral("center")).toDouble(), scan.spec.windowCenter)
                << scan.name;
            EXPECT_EQ(state.value(QStringLiteral("width")).toDouble(), scan.spec.windowWidth)
                << scan.name;
        }
        const double before = meanGrey(canvasShot(page, name + QStringLiteral("-default.png")));
        EXPECT_GT(before, 5) << scan.name;  // something was drawn
        // A narrow, high window darkens the picture; a low one brightens it.
        runScript(page, QStringLiteral("window.dicomViewer.setWindow(3200, 400)"));
        // Centre 3200 and width 400 spread the greys over about 3000 to 3400, so most of the
        // phantom falls below and turns black. Centre 500 and width 600 cover about 200 to 800,
        // and what lies above turns white; the mean therefore has to rise.
        const double high = meanGrey(canvasShot(page, name + QStringLiteral("-window-high.png")));
        runScript(page, QStringLiteral("window.dicomViewer.setWindow(500, 600)"));
        const double low = meanGrey(canvasShot(page, name + QStringLiteral("-window-low.png")));
        EXPECT_LT(high, low) << scan.name;
        if (scan.spec.frames > 1) {
            // Undoes the window set for the brightness check, so the saved picture of the later
            // frame is seen as the scan opens.
            runScript(page, QStringLiteral("window.dicomViewer.reset()"));
            runScript(page, QStringLiteral("window.dicomViewer.setFrame(3)"));
            // The frame is fetched through the scheme and arrives later than the call returns, so
            // the page's state is polled. Index 3 is the fourth frame, as the name of the saved
            // picture says.
            ASSERT_TRUE(waitUntil(
                [&] { return viewerState(page).value(QStringLiteral("frame")).toInt() == 3; }));
            runScript(page, QStringLiteral("window.dicomViewer.setZoom(1.6)"));
            canvasShot(page, name + QStringLiteral("-frame4-zoom.png"));
        }
        view.grab().save(shotsFolder() + u'/' + name + QStringLiteral("-page.png"));
    }
}

TEST_F(Viewers, AScanTheDecoderCrashesOnShowsItsErrorOnThePage) {
    useRealDownloader(asha);
    auto scope = asha.scope();
    DicomWebView view(programDicomWebHooks(),
                      store(QStringLiteral("aborting.dcm"), viewers_testing::abortingScan()));
    view.resize(640, 560);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.isReady(); }, 60000));
    QWebEnginePage* page = view.webView()->page();
    // Waits for an error to be set, not for the scan to be ready, since that will not happen here.
    // The view itself is ready all the same: its page has loaded and just the scan has failed.
    ASSERT_TRUE(waitUntil(
        [&] { return !viewerState(page).value(QStringLiteral("error")).isNull(); }, 30000));
    EXPECT_EQ(runScript(page, QStringLiteral("document.getElementById('message').textContent"))
                  .toString(),
              QStringLiteral("Couldn't open this scan: The decoder failed on this file"));
    // The message is drawn: its pink text shows on the black page.
    QImage shot;
    // The text may be set before it is painted, so the picture is taken again until it shows. A
    // pixel in the middle row counts when its red is over 120 and at least 31 above its green;
    // black and grey never fulfil that, so the plain page cannot pass.
    EXPECT_TRUE(waitUntil(
        [&] {
            shot = view.grab().toImage();
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, shot.height() / 2);
                if (c.red() > 120 && c.red() > c.green() + 30) return true;
            }
            return false;
        },
        10000));
    shot.save(shotsFolder() + QStringLiteral("/aborting-scan-page.png"));
}

TEST_F(Viewers, TheScanViewerIsLoadedAsAModuleWhenAScanIsShown) {
    useRealDownloader(asha);
    auto scope = asha.scope();
    const QString url = store(QStringLiteral("module.dcm"), viewers_testing::abortingScan());
    QTemporaryDir dir;
    DicomViewerModule::setPath(dir.filePath(QStringLiteral("missing.so")));
    {
        base::LogCapture log;
        // A module that cannot be loaded gives a null pointer and a line in the log, not an
        // exception. The caller can then put up its panel instead.
        EXPECT_EQ(DicomViewerModule::makeView(url, nullptr), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("[dicom] cannot load the viewer: ")));
    }
    DicomViewerModule::setPath(QStringLiteral(ZELQO_DICOM_WEB_MODULE));
    // The module is loaded during this call, so the path can be taken back right after it while
    // the view lives on.
    std::unique_ptr<QWidget> view(DicomViewerModule::makeView(url, nullptr));
    DicomViewerModule::setPath(std::nullopt);
    ASSERT_TRUE(view);
    // The module's view is a class of its own copy: it is followed by its signal's name.
    QSignalSpy ready(view.get(), SIGNAL(readyChanged()));
    view->resize(640, 560);
    view->show();
    // The scan is one the decoder fails on, and the signal must come all the same: it speaks of
    // the viewer's page having loaded, not of the scan.
    EXPECT_TRUE(ready.wait(60000));
}

// The window a scan opens in stays on the screen: the viewer joins it without the toolkit making
// the window anew (the same native window and surface throughout, never hidden). The viewer was
// warmed up as the program does after start-up, so its page has loaded before the click.
// The fault shows on a display with OpenGL (run it under Xvfb with QT_QPA_PLATFORM=xcb); the
// offscreen platform has none, so there it holds either way.
TEST_F(Viewers, TheWindowTheFirstScanOpensInStaysOnTheScreen) {
    useRealDownloader(asha);
    auto scope = asha.scope();
    QTemporaryDir dir;
    QFile scan(fixtureScan(dir.path(), QStringLiteral("first.dcm"), ScanSpec{64, 64, 1}));
    ASSERT_TRUE(scan.open(QIODevice::ReadOnly));
    const QString url = store(QStringLiteral("first.dcm"), scan.readAll());
    // Counted until the window goes, so it outlives the window.
    int hidden = 0;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("chat")));
    window.resize(800, 600);
    window.show();
    // The native window comes into being when the widget is shown, so the handle, the id and the
    // surface type are noted from here on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Becomes null if the window behind it is destroyed. Without that, a new window made at the
    // same address could be taken for the old one.
    const QPointer<QWindow> handle = window.windowHandle();
    const WId id = window.winId();
    const QSurface::SurfaceType surface = handle->surfaceType();
    // Counts each time the window disappears, even for an instant. The comparisons at the end see
    // only the final state and would miss a window that was hidden and shown again.
    QObject::connect(handle, &QWindow::visibleChanged, &window, [&hidden](bool visible) {
        if (!visible) ++hidden;
    });

    DicomViewerModule::setPath(QStringLiteral(ZELQO_DICOM_WEB_MODULE));
    // Warming up loads the module and its page in advance. Waiting until that is done makes the
    // page below take the same path as a scan opened some time after start-up.
    ASSERT_TRUE(DicomViewerModule::warmUp());
    ASSERT_TRUE(waitUntil([] { return DicomViewerModule::isWarm(); }, 60000));
    auto* page = new DesktopDocViewer(message(FsMsgType::Dicom, "first.dcm", url), &window);
    DicomViewerModule::setPath(std::nullopt);
    // The page joins a window that is already on the screen; this is the moment at which a child
    // that needs another kind of surface would force the window to be made again.
    column->addWidget(page, 1);
    page->show();
    auto* web = page->findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return viewerState(web->page()).value(QStringLiteral("ready")).toBool(); }, 30000))
        << viewerState(web->page()).value(QStringLiteral("error")).toString().toStdString();
    testing_support::pump();
    // The handle, the id and the surface are three signs of the same thing: a window made anew
    // would change at least one of them, and the hidden count would show its short absence.
    EXPECT_EQ(window.windowHandle(), handle.data());
    EXPECT_EQ(window.winId(), id);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->surfaceType(), surface);
    EXPECT_TRUE(handle->isVisible());
    EXPECT_EQ(hidden, 0);
    // And the scan is on the screen: the middle of the view is no longer black.
    EXPECT_TRUE(waitUntil(
        [&] {
            // A quarter is cut from each side, so an 800 x 600 view is judged by the 400 x 300 in
            // its middle. Text and controls at the edges could otherwise lift the mean of a black
            // page above the limit.
            const QImage shot = web->grab().toImage();
            return meanGrey(
                       shot.copy(shot.rect().adjusted(shot.width() / 4, shot.height() / 4,
                                                      -shot.width() / 4, -shot.height() / 4))) > 5;
        },
        20000));
    window.grab().save(shotsFolder() + QStringLiteral("/scan-in-window.png"));
}

// A scan opened again shows in the page the last view had, its renderer still running, from
// the scan decoded the first time: by then its file and the decoder are gone. The kept page
// shows nothing of the last scan, and goes with its renderer when it is let go.
TEST_F(Viewers, AScanOpenedAgainReusesThePageAndTheDecodedScan) {
    useRealDownloader(asha);
    auto scope = asha.scope();
    QTemporaryDir dir;
    const ScanSpec spec{96, 128, 2, ScanCoding::Uncompressed, 1800, 3600};
    QFile file(fixtureScan(dir.path(), QStringLiteral("again.dcm"), spec));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString url = store(QStringLiteral("again.dcm"), file.readAll());
    // Shows the view and waits for the scan, not just for the page. Both openings go through it,
    // so they are measured in the same way.
    auto readyIn = [](DicomWebView& view) {
        view.resize(640, 560);
        view.show();
        return waitUntil(
            [&] {
                return viewerState(view.webView()->page()).value(QStringLiteral("ready")).toBool();
            },
            60000);
    };
    QWebEnginePage* kept = nullptr;
    qint64 renderer = 0;
    {
        DicomWebView view(programDicomWebHooks(), url);
        ASSERT_TRUE(readyIn(view));
        kept = view.webView()->page();
        // The process id tells later whether the renderer is still the same one; the page's
        // address alone would not show that its renderer had been started again.
        renderer = kept->renderProcessPid();
        ASSERT_GT(renderer, 0);
    }
    DicomWebPool& pool = DicomWebPool::instance();
    // The view went with the block above, but its page was handed to the pool and not destroyed.
    // The frame count of 0 that is waited for next shows that it has let go of the last scan.
    ASSERT_EQ(pool.keptPage(), kept);
    EXPECT_TRUE(
        waitUntil([&] { return viewerState(kept).value(QStringLiteral("frames")).toInt() == 0; }));

    QDir(DocCache().folder()).removeRecursively();
    // From here neither the cached file nor a decoder is there. Any attempt to decode again must
    // fail, so a scan that shows can only come from the samples kept in memory.
    DicomScanDecoder::setProgram(dir.filePath(QStringLiteral("no-decoder")));
    {
        DicomWebView view(programDicomWebHooks(), url);
        // Checked before the view is shown: the kept page is taken over when the view is built.
        EXPECT_EQ(view.webView()->page(), kept);
        const bool ready = readyIn(view);
        // The decoder is put back before the result is asserted, because a failed ASSERT leaves
        // the test at once and would leave later tests without one.
        DicomScanDecoder::setProgram(QStringLiteral(ZELQO_SCAN_DECODER));
        ASSERT_TRUE(ready)
            << viewerState(kept).value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(kept->renderProcessPid(), renderer);
        EXPECT_EQ(viewerState(kept).value(QStringLiteral("frames")).toInt(), 2);
        EXPECT_GT(meanGrey(canvasShot(kept, QStringLiteral("again-page.png"))), 5);
    }
    pool.drop();
    EXPECT_EQ(pool.keptPage(), nullptr);
    // Signal 0 sends nothing and just asks whether the process exists; a result other than 0 means
    // that it has gone. It takes a moment to end after the page is dropped, so this is polled.
    EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(renderer), 0) != 0; }, 20000));
}

// As root (these machines and CI run so) the web engine's own sandbox refuses to start and
// takes the program with it: the viewer starts the engine in the mode it needs. A viewer whose
// renderer then dies leaves the "open elsewhere" panel, and the program goes on.
TEST_F(Viewers, AScanOpensAsForAnyUserAndAViewerThatStopsLeavesThePanel) {
    ASSERT_FALSE(
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("sandbox")))
        << "the test must start the engine as the program does";
    useRealDownloader(asha);
    auto scope = asha.scope();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ct.dcm"));
    ASSERT_TRUE(viewers_testing::writeScan(file, viewers_testing::ScanSpec{32, 32, 1}));
    QFile scan(file);
    ASSERT_TRUE(scan.open(QIODevice::ReadOnly));
    const QString url = store(QStringLiteral("ct.dcm"), scan.readAll());
    DicomViewerModule::setPath(QStringLiteral(ZELQO_DICOM_WEB_MODULE));
    DesktopDocViewer page(message(FsMsgType::Dicom, "ct.dcm", url));
    // The viewer was made in the page's constructor, so the path is no longer needed and is put
    // back for the other tests.
    DicomViewerModule::setPath(std::nullopt);
    page.resize(640, 560);
    page.show();
    auto* web = page.findChild<QWebEngineView*>();
    ASSERT_NE(web, nullptr);
    // The view comes from a module with its own copy of the class, so the signal is named by text;
    // the typed form would refer to this program's class.
    QSignalSpy ready(page.body(), SIGNAL(readyChanged()));
    ASSERT_TRUE(ready.wait(60000));
    // For an ordinary user the engine's sandbox works and is left on, so the variable is checked
    // for root alone.
    if (geteuid() == 0) {
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    }

    // The renderer is a process of its own, which is why it can be killed below while the program
    // goes on; the id must be a real one, as kill() with 0 would hit the test's own process group.
    const qint64 renderer = web->page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    ::kill(pid_t(renderer), SIGKILL);
    // The page learns of the end through the event loop and then changes its body for the panel,
    // so the body is asked for anew at each try.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UnsupportedPanel*>(page.body()); }, 20000));
    auto* panel = qobject_cast<UnsupportedPanel*>(page.body());
    EXPECT_EQ(panel->findChildren<QAbstractButton*>().size(), 1);
    testing_support::pump();
    // The dead view must be gone from the page altogether and not just lie hidden beneath the
    // panel.
    EXPECT_EQ(page.findChild<QWebEngineView*>(), nullptr);
}

TEST(DicomWebPage, OnlyTheProgramsSchemeIsReached) {
    EXPECT_TRUE(DicomWebPage::isAllowed(DicomScanSource::pageUrl()));
    // The list includes the program's own scheme with another host, so comparing the scheme alone
    // is not enough, and a data: address, which would need no network to bring in a foreign page.
    for (const char* url :
         {"file:///etc/passwd", "https://example.org/", "qrc:/assets/deployment.json",
          "zelqo-dicom://other/index.html", "data:text/html,hi"}) {
        EXPECT_FALSE(DicomWebPage::isAllowed(QUrl(QString::fromLatin1(url)))) << url;
    }
}

}  // namespace
