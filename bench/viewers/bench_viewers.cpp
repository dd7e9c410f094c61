// Figures of the attachment viewers on the embedded backend, offscreen:
//   pdf_first_page_ms        a 20-page PDF already in the document cache, from opening the view to
//                            its first page rendered (median)
//   dicom_first_image_ms     a 512×512 16-bit scan, from the viewer page's load to its first drawn
//                            frame (median; dicom_open_total_ms counts from the view's creation)
//   dicom_click_to_image_first_ms  the program's own path: a received 512×512 scan's page opened
//                            (the document page, the module loaded as the program loads it, after
//                            the start-up warm-up the program does), to its first image drawn; a
//                            scan never opened before each time, so download and sandboxed decode
//                            included (median, and the slowest as ..._first_max_ms)
//   dicom_click_to_image_again_ms  the same scans' pages opened again (median)
//   rss_after_viewers_mb     this process's resident memory once every viewer above has been used
//                            and closed; webengine_helpers_mb is what the web engine's helper
//                            processes hold then
//   gallery_open_4k_jpeg_ms  a 3840×2160 JPEG, from opening the gallery to the decoded picture
//                            painted (median, the picture not in memory)
//   office_preview_first_page_ms  a 10-page document another member sent, from asking for its
//                            preview to the PDF's first page rendered, the conversion in the
//                            sandbox (median)
// Prints one "figure: value unit" line per figure. Run with QT_QPA_PLATFORM=offscreen (and
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu there). The helpers it runs are the program's own,
// found in the program's folder of the same build, as the program finds them.
#include <gdcmImageWriter.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "backend/deployment.h"
#include "backend/errors.h"
#include "backend/firestore.h"
#include "backend/functions.h"
#include "backend/local/functions/built_in.h"
#include "backend/local/local_auth.h"
#include "backend/local/local_backend.h"
#include "backend/local/local_firestore.h"
#include "backend/storage.h"
#include "base/async.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/sandbox.h"
#include "features/viewers/desktop_doc_viewer.h"
#include "features/viewers/dicom_scan_decoder.h"
#include "features/viewers/dicom_viewer_module.h"
#include "features/viewers/dicom_web_hooks.h"
#include "features/viewers/dicom_web_view.h"
#include "features/viewers/doc_cache.h"
#include "features/viewers/image_gallery_screen.h"
#include "features/viewers/pdf_document_view.h"
#include "features/viewers/zoomable_network_image.h"
#include "platform/desktop_http_downloader.h"
#include "platform/fake_services.h"
#include "ui/network_image_cache.h"

namespace {

constexpr int kPdfRuns = 10;
constexpr int kDicomRuns = 5;
constexpr int kGalleryRuns = 10;
constexpr int kOfficeRuns = 3;

void figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the event loop until `done` holds (or 60 s pass: a broken run, not a slow one).
template <typename Pred>
bool spinUntil(Pred done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error,
                      bool* done) {
    try {
        *out = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// The task's value; its failure is thrown here.
template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    bool done = false;
    base::runDetached(capture(std::move(task), &out, &error, &done), QStringLiteral("[bench] "));
    spinUntil([&] { return done; });
    if (error) std::rethrow_exception(error);
    if (!out) throw base::Error(QStringLiteral("the step took more than a minute"));
    return std::move(*out);
}

QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
}

void await(QCoro::Task<> task) {
    (void)await(finished(std::move(task)));
}

// The helpers of the program's own folder in this build, where the program looks for them;
// false (said) when one is missing.
bool findProgramHelpers() {
    const QString decoder =
        QStringLiteral(ZELQO_PROGRAM_DIR "/") + QLatin1String(DicomScanDecoder::kProgramName);
    if (!QFileInfo(decoder).isExecutable()) {
        std::printf(
            "bench_viewers: the scan decoder %s is missing: build the program of this "
            "preset first (cmake --build --preset <preset> --target zelqo)\n",
            qPrintable(decoder));
        return false;
    }
    DicomScanDecoder::setProgram(decoder);
    const QString module =
        QStringLiteral(ZELQO_PROGRAM_DIR "/") + QLatin1String(DicomViewerModule::kFileName);
    if (!QFileInfo::exists(module)) {
        std::printf(
            "bench_viewers: the scan viewer's module %s is missing: build the program of "
            "this preset first (cmake --build --preset <preset> --target zelqo)\n",
            qPrintable(module));
        return false;
    }
    DicomViewerModule::setPath(module);
    return true;
}

// Resident memory of a process, from its status file.
double residentMbOf(const QString& status) {
    QFile file(status);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// What the web engine's helper processes (this process's children) hold.
double helpersMb() {
    double sum = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid ...
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() < 2 || after[1] != self.toLatin1()) continue;
        if (!line.contains("(QtWebEngineProc")) continue;
        sum += residentMbOf(QStringLiteral("/proc/%1/status").arg(pid));
    }
    return sum;
}

QByteArray twentyPagePdf() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(11);
    p.setFont(font);
    for (int page = 0; page < 20; ++page) {
        if (page > 0) writer.newPage();
        p.drawText(400, 600, QStringLiteral("Discharge summary, page %1 of 20").arg(page + 1));
        for (int line = 0; line < 40; ++line) {
            p.drawText(400, 1000 + line * 280,
                       QStringLiteral("Line %1: observations stable, plan reviewed with the team.")
                           .arg(line + 1));
        }
        p.drawRect(400, 12500, 8000, 1200);
    }
    p.end();
    return buffer.data();
}

QByteArray scan512() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ct.dcm"));
    gdcm::ImageWriter writer;
    gdcm::Image& image = writer.GetImage();
    image.SetNumberOfDimensions(2);
    image.SetDimension(0, 512);
    image.SetDimension(1, 512);
    image.SetPixelFormat(gdcm::PixelFormat(gdcm::PixelFormat::UINT16));
    image.SetPhotometricInterpretation(gdcm::PhotometricInterpretation::MONOCHROME2);
    image.SetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
    QByteArray pixels(512 * 512 * 2, Qt::Uninitialized);
    auto* samples = reinterpret_cast<quint16*>(pixels.data());
    for (int i = 0; i < 512 * 512; ++i)
        samples[i] = qToLittleEndian(quint16((i % 512) * 8 + (i / 512) * 2));
    gdcm::DataElement data(gdcm::Tag(0x7fe0, 0x0010));
    data.SetByteValue(pixels.constData(), uint32_t(pixels.size()));
    image.SetDataElement(data);
    const QByteArray local = QFile::encodeName(path);
    writer.SetFileName(local.constData());
    writer.Write();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray jpeg4k() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 3840, 2160);
    g.setColorAt(0, QColor(20, 30, 40));
    g.setColorAt(1, QColor(200, 190, 170));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i)
        p.fillRect(QRect((i * 397) % 3700, (i * 211) % 2000, 140, 140),
                   QColor::fromHsv(i * 6 % 360, 160, 220));
    p.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return buffer.data();
}

struct Bench {
    QTemporaryDir dir;
    base::Environment env;
    std::shared_ptr<backend::local::LocalBackend> backend;
    QString asha;

    Bench() {
        base::Environment::Scope scope(env);
        platform::installFakeServices(env);
        env.provide<platform::HttpDownloader>(std::make_shared<platform::DesktopHttpDownloader>());
        auto deployment = std::make_shared<backend::Deployment>();
        deployment->setLocalBackendFolder(dir.path() + QStringLiteral("/backend"));
        env.provide<backend::Deployment>(deployment);
        backend = std::make_shared<backend::local::LocalBackend>(
            dir.path() + QStringLiteral("/backend"), backend::local::LocalBackend::Options{});
        env.provide<backend::Backend>(std::static_pointer_cast<backend::Backend>(backend));
        auto& auth = backend->localAuth();
        asha = auth.ensurePhoneAccount(QStringLiteral("+15550000001"));
        await(backend->adminFirestore()
                  .doc(QStringLiteral("users/") + asha)
                  .set(backend::Fields{{QStringLiteral("verified"), true}}));
        await(auth.signInWithCustomToken(auth.mintCustomToken(asha)));
    }

    QString store(const QString& name, const QByteArray& bytes) {
        const QString path = QStringLiteral("chats/bench/files/") + name;
        await(backend->storage().putData(path, bytes, backend::UploadMetadata{})->result());
        return await(backend->storage().downloadUrl(path));
    }
};

void pdfFirstPage(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    const QString url = bench.store(QStringLiteral("summary.pdf"), twentyPagePdf());
    await(DocCache().fetch(url, QStringLiteral("summary.pdf")));  // in the cache before the runs
    std::vector<double> runs;
    for (int i = 0; i < kPdfRuns; ++i) {
        QElapsedTimer t;
        t.start();
        PdfDocumentView view(url, QStringLiteral("summary.pdf"));
        view.resize(800, 1000);
        view.show();
        if (!spinUntil([&] { return view.state() != PdfDocumentView::State::Loading; })) return;
        if (view.state() != PdfDocumentView::State::Loaded || view.document()->pageCount() != 20) {
            std::printf("pdf_error: %s\n", qPrintable(view.error()));
            return;
        }
        const QSizeF page = view.document()->pagePointSize(0);
        const QImage first = view.document()->render(0, (page * (760.0 / page.width())).toSize());
        if (first.isNull()) return;
        runs.push_back(msSince(t));
    }
    figure("pdf_first_page_ms", median(runs), "ms");
}

void dicomFirstImage(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    const QString url = bench.store(QStringLiteral("ct512.dcm"), scan512());
    std::vector<double> inPage;
    std::vector<double> total;
    for (int i = 0; i < kDicomRuns; ++i) {
        QElapsedTimer t;
        t.start();
        DicomWebView view(programDicomWebHooks(), url);
        view.resize(800, 800);
        view.show();
        if (!spinUntil([&] { return view.isReady(); })) return;
        std::optional<QVariantMap> state;
        while (true) {
            state.reset();
            view.webView()->page()->runJavaScript(
                QStringLiteral("window.dicomViewer.state()"),
                [&state](const QVariant& v) { state = v.toMap(); });
            if (!spinUntil([&] { return state.has_value(); })) return;
            if (state->value(QStringLiteral("error")).isValid() &&
                !state->value(QStringLiteral("error")).isNull()) {
                std::printf("dicom_error: %s\n",
                            qPrintable(state->value(QStringLiteral("error")).toString()));
                return;
            }
            if (!state->value(QStringLiteral("firstDrawMs")).isNull()) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            2);
        }
        total.push_back(msSince(t));
        inPage.push_back(state->value(QStringLiteral("firstDrawMs")).toDouble());
    }
    figure("dicom_first_image_ms", median(inPage), "ms");
    figure("dicom_open_total_ms", median(total), "ms");
}

// The viewer page's state, once it has drawn its first image; nullopt (said) on an error or
// when nothing was drawn within a minute.
std::optional<QVariantMap> firstDrawn(QWebEnginePage* page) {
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < 60000) {
        std::optional<QVariantMap> state;
        page->runJavaScript(QStringLiteral("window.dicomViewer && window.dicomViewer.state()"),
                            [&state](const QVariant& v) { state = v.toMap(); });
        if (!spinUntil([&] { return state.has_value(); })) return std::nullopt;
        const QVariant error = state->value(QStringLiteral("error"));
        if (error.isValid() && !error.isNull()) {
            std::printf("dicom_error: %s\n", qPrintable(error.toString()));
            return std::nullopt;
        }
        if (state->value(QStringLiteral("ready")).toBool() &&
            !state->value(QStringLiteral("firstDrawMs")).isNull())
            return state;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 2);
    }
    return std::nullopt;
}

// Received scans opened as a member opens them: the document page for the message, in the
// window, the viewer's module loaded from the program's folder, after the warm-up the program
// starts once its window is up.
void dicomClickToImage(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    window.resize(1100, 720);
    window.show();
    std::vector<QString> urls;
    for (int i = 0; i < kDicomRuns; ++i)
        urls.push_back(bench.store(QStringLiteral("received%1.dcm").arg(i), scan512()));
    if (!DicomViewerModule::warmUp()) {
        std::printf("dicom_error: the viewer could not be warmed up\n");
        return;
    }
    if (!spinUntil([] { return DicomViewerModule::isWarm(); })) return;
    const WId windowId = window.winId();
    // Opens the scan's page and waits for its first image: the time from the click.
    auto open = [&](const QString& url) -> std::optional<double> {
        FsMessage m;
        m.id = QStringLiteral("scan");
        m.chatId = QStringLiteral("bench");
        m.type = FsMsgType::Dicom;
        m.attachmentUrl = url;
        m.attachmentName = QStringLiteral("ct.dcm");
        QElapsedTimer t;
        t.start();
        auto* page = new DesktopDocViewer(m, &window);
        column->addWidget(page);
        page->show();
        auto* web = page->findChild<QWebEngineView*>();
        const std::optional<QVariantMap> state =
            web ? firstDrawn(web->page()) : std::optional<QVariantMap>();
        const double ms = msSince(t);
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!web) std::printf("dicom_error: the viewer did not start\n");
        if (!state) return std::nullopt;
        return ms;
    };
    std::vector<double> first;
    std::vector<double> again;
    for (const QString& url : urls) {
        const std::optional<double> ms = open(url);
        if (!ms) return;
        first.push_back(*ms);
    }
    for (const QString& url : urls) {
        const std::optional<double> ms = open(url);
        if (!ms) return;
        again.push_back(*ms);
    }
    figure("dicom_click_to_image_first_ms", median(first), "ms");
    figure("dicom_click_to_image_first_max_ms", *std::max_element(first.begin(), first.end()),
           "ms");
    figure("dicom_click_to_image_again_ms", median(again), "ms");
    // The window the viewers opened in kept its native window throughout.
    figure("dicom_window_recreated", window.winId() != windowId ? 1 : 0, "count");
}

void galleryOpen4k(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    const QString first = bench.store(QStringLiteral("ward.jpg"), jpeg4k());
    const QString second = bench.store(QStringLiteral("ward2.jpg"), jpeg4k());
    QList<FsMessage> images;
    for (const QString& url : {first, second}) {
        FsMessage m;
        m.id = url.right(8);
        m.type = FsMsgType::Image;
        m.attachmentUrl = url;
        images.append(m);
    }
    std::vector<double> runs;
    for (int i = 0; i < kGalleryRuns; ++i) {
        ui::NetworkImageCache::instance().evict(QUrl(first));
        QElapsedTimer t;
        t.start();
        ImageGalleryScreen gallery(images, 0);
        gallery.resize(1280, 800);
        gallery.show();
        if (!spinUntil(
                [&] { return gallery.page(0)->state() != ZoomableNetworkImage::State::Loading; }))
            return;
        if (gallery.page(0)->state() != ZoomableNetworkImage::State::Loaded) {
            std::printf("gallery_error: the picture did not load\n");
            return;
        }
        gallery.grab();
        runs.push_back(msSince(t));
    }
    figure("gallery_open_4k_jpeg_ms", median(runs), "ms");
}

// A discharge letter of ten pages, as a word processor writes it (RTF).
QByteArray tenPageDocument() {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 ";
    for (int page = 0; page < 10; ++page) {
        if (page > 0) rtf += "\\page ";
        rtf += "{\\b Discharge summary, page " + QByteArray::number(page + 1) + " of 10}\\par ";
        for (int line = 0; line < 30; ++line) {
            rtf += "Line " + QByteArray::number(line + 1) +
                   ": observations stable, plan reviewed with the team.\\par ";
        }
    }
    return rtf + "}";
}

void officeFirstPage(Bench& bench) {
    base::Environment::Scope scope(bench.env);
    if (backend::local::officeConverterProgram().isEmpty()) {
        std::printf("office_error: no office converter (LibreOffice) is installed\n");
        return;
    }
    const QByteArray document = tenPageDocument();
    backend::local::LocalFirestore& admin = bench.backend->adminFirestore();
    await(
        admin.doc(QStringLiteral("chats/bench"))
            .set({{QStringLiteral("type"), QStringLiteral("direct")},
                  {QStringLiteral("memberIds"), QStringList{bench.asha, QStringLiteral("ben")}}}));
    std::vector<double> runs;
    for (int i = 0; i < kOfficeRuns; ++i) {
        const QString name = QStringLiteral("letter-%1.rtf").arg(i);
        const QString url = bench.store(name, document);
        const QString id = QStringLiteral("m%1").arg(i);
        await(admin.doc(QStringLiteral("chats/bench/messages/") + id)
                  .set({{QStringLiteral("senderId"), QStringLiteral("ben")},
                        {QStringLiteral("type"), QStringLiteral("doc")},
                        {QStringLiteral("attachmentUrl"), url},
                        {QStringLiteral("attachmentName"), name}}));
        QElapsedTimer t;
        t.start();
        try {
            const backend::Fields answer = await(bench.backend->functions().call(
                QStringLiteral("generateOfficePreviewNow"),
                {{QStringLiteral("chatId"), QStringLiteral("bench")},
                 {QStringLiteral("messageId"), id}}));
            const auto path = bench.backend->storage().objectPathFromUrl(
                answer.value(QStringLiteral("previewUrl")).toString());
            if (!path) throw base::Error(QStringLiteral("the preview is not in the storage"));
            QBuffer pdf;
            pdf.setData(await(bench.backend->storage().getData(*path, 64LL << 20)));
            pdf.open(QIODevice::ReadOnly);
            QPdfDocument rendition;
            rendition.load(&pdf);
            if (rendition.status() != QPdfDocument::Status::Ready || rendition.pageCount() < 10)
                throw base::Error(
                    QStringLiteral("the preview has %1 pages").arg(rendition.pageCount()));
            const QSizeF page = rendition.pagePointSize(0);
            if (rendition.render(0, (page * (760.0 / page.width())).toSize()).isNull())
                throw base::Error(QStringLiteral("the first page did not render"));
        } catch (const std::exception& e) {
            std::printf("office_error: %s\n", qPrintable(base::errorText(e)));
            return;
        }
        runs.push_back(msSince(t));
    }
    figure("office_preview_first_page_ms", median(runs), "ms");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Bench bench;
    if (only.isEmpty() || only == QLatin1String("pdf")) pdfFirstPage(bench);
    const bool helpers = findProgramHelpers();
    // The program's path first: the engine starts there as in the program, before anything else
    // has started it.
    if ((only.isEmpty() || only == QLatin1String("dicom")) && helpers) dicomClickToImage(bench);
    if ((only.isEmpty() || only == QLatin1String("dicom")) && helpers) dicomFirstImage(bench);
    if (only.isEmpty() || only == QLatin1String("gallery")) galleryOpen4k(bench);
    if (only.isEmpty() || only == QLatin1String("office")) officeFirstPage(bench);
    if (only.isEmpty()) {
        // Deferred deletions and the engine's own clean-ups of the closed views.
        QElapsedTimer settle;
        settle.start();
        spinUntil([&] { return settle.elapsed() > 2000; });
        figure("rss_after_viewers_mb", residentMbOf(QStringLiteral("/proc/self/status")), "MB");
        figure("webengine_helpers_mb", helpersMb(), "MB");
    }
    return 0;
}
