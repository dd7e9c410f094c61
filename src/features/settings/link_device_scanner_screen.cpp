/*
 * Collects a pairing code from the camera, a picture, the clipboard or the keyboard and takes it
 * through approval. QR texts go through state_->take() and typed digits through takeTyped(); what
 * these accept reaches run(), which describes the device, asks the user, approves and closes the
 * page. LinkDeviceScannerState holds the busy flag, and its busyChanged signal drives the cover
 * and the disabled buttons. Coroutines check a QPointer after their awaits because the page can be
 * closed meanwhile.
 */
#include "features/settings/link_device_scanner_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "base/async.h"
#include "base/errors.h"
#include "features/settings/link_device_scanner_state.h"
#include "features/settings/settings_texts.h"
#include "platform/clipboard.h"
#include "platform/file_chooser.h"
#include "platform/qr_scanner.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

const QString kScannerTag = QStringLiteral("[link scanner] ");

// Returns a centred, wrapping label without a parent; the layout it is added to gives it one.
QLabel* note(const QString& text) {
    auto* label = new ui::PlainLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ui::Style::font(13));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(ui::Style::secondaryText(label->palette()).name()));
    return label;
}

}  // namespace

LinkDeviceScannerScreen::LinkDeviceScannerScreen(QWidget* parent)
    : QWidget(parent),
      state_(new LinkDeviceScannerState(this)),
      enterCode_(new ui::IconButton(ui::Glyph::Keyboard)),
      busyCover_(new QWidget) {
    setObjectName(QStringLiteral("link_device_scanner_screen"));
    auto* bar = new ui::AppBar(QStringLiteral("Link a device"));
    enterCode_->setToolTip(QStringLiteral("Enter code"));
    enterCode_->setColor(Qt::white);
    bar->addAction(enterCode_);

    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(14);
    platform::QrScanner& scanner = platform::QrScanner::instance();
    // Just one of the two bodies is built. With a camera, openImage_ and paste_ stay null; without
    // one, camera_ stays null and scan_ keeps its default value. Code that uses these members has
    // to allow for that.
    if (scanner.hasCamera()) {
        camera_ = new QVideoWidget;
        camera_->setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
        stack->addWidget(camera_, 1);
        // Detected texts go straight to onDetect(). Scan errors are swallowed, and typing the code
        // remains available in the app bar.
        scan_ = scanner.scan(camera_->videoSink())
                    .listen([this](const QStringList& texts) { onDetect(texts); },
                            [](const std::exception_ptr&) {});
    } else {
        stack->addStretch(1);
        auto* title = new ui::PlainLabel(QStringLiteral("Read the pairing QR code"));
        title->setFont(ui::Style::font(17, QFont::Bold));
        title->setAlignment(Qt::AlignCenter);
        stack->addWidget(title);
        stack->addWidget(note(
            QStringLiteral("This computer has no camera. Take a screenshot of the QR code that the "
                           "other computer shows, then open the picture or paste it here.")));
        openImage_ = new ui::Button(QStringLiteral("Open image…"), ui::Button::Kind::Filled);
        paste_ = new ui::Button(QStringLiteral("Paste from clipboard"), ui::Button::Kind::Outlined);
        stack->addWidget(openImage_, 0, Qt::AlignHCenter);
        stack->addWidget(paste_, 0, Qt::AlignHCenter);
        stack->addStretch(1);
        connect(openImage_, &QAbstractButton::clicked, this,
                [this] { base::runDetached(openImage(), kScannerTag + QStringLiteral("image")); });
        connect(paste_, &QAbstractButton::clicked, this,
                [this] { base::runDetached(paste(), kScannerTag + QStringLiteral("paste")); });
    }
    auto* hint = note(QStringLiteral(
        "Open Zelqo on your other computer, then scan or capture the QR code on its screen. "
        "Prefer typing? Use “Enter code”."));
    hint->setContentsMargins(16, 14, 16, 14);
    hint->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(body, 1);
    layout->addWidget(hint);

    // The cover is a child of the body but in no layout, so it lies over the content instead of
    // taking space in it. The app bar is outside the body and stays uncovered while a request
    // runs.
    busyCover_->setParent(body);
    busyCover_->setAttribute(Qt::WA_StyledBackground);
    busyCover_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 110);"));
    auto* spin = new QVBoxLayout(busyCover_);
    spin->addWidget(new BusyIndicator(40), 0, Qt::AlignCenter);
    busyCover_->hide();

    connect(enterCode_, &QAbstractButton::clicked, this,
            [this] { base::runDetached(enterCode(), kScannerTag + QStringLiteral("code")); });
    connect(state_, &LinkDeviceScannerState::busyChanged, this, [this] { renderBusy(); });
}

LinkDeviceScannerScreen::~LinkDeviceScannerScreen() = default;

// Runs on each busyChanged. The two picture buttons exist only without a camera, hence the null
// checks.
void LinkDeviceScannerScreen::renderBusy() {
    const bool busy = state_->busy();
    enterCode_->setEnabled(!busy);
    if (openImage_) openImage_->setEnabled(!busy);
    if (paste_) paste_->setEnabled(!busy);
    // No layout sizes the cover, so it is fitted to the body's present size at each change, before
    // it is shown.
    if (QWidget* body = busyCover_->parentWidget()) busyCover_->setGeometry(body->rect());
    busyCover_->setVisible(busy);
    busyCover_->raise();
}

// Texts that take() turns down are dropped without a message, because a camera can deliver many
// frames with no pairing code in them. openImage() and paste() do report a miss, since there the
// user picked the source.
void LinkDeviceScannerScreen::onDetect(const QStringList& texts) {
    if (const std::optional<DeviceLinkService::LinkQr> qr = state_->take(texts)) {
        base::runDetached(run(*qr), kScannerTag + QStringLiteral("approve"));
    }
}

QCoro::Task<> LinkDeviceScannerScreen::openImage() {
    QPointer<LinkDeviceScannerScreen> self(this);
    const std::optional<platform::PickedFile> file =
        co_await platform::FileChooser::instance().pickImage();
    // No file means that the chooser was cancelled, which needs no message.
    if (!self || !file) co_return;
    const QStringList texts = LinkDeviceScannerState::decodeFile(file->path);
    if (!self) co_return;
    const std::optional<DeviceLinkService::LinkQr> qr = state_->take(texts);
    if (!qr) {
        // take() gives nothing both for an unusable picture and while another request runs. Only
        // the first case is reported, as the picture may well hold a valid code in the second.
        if (!state_->busy())
            ui::SnackBarHost::of(this).showMessage(
                QStringLiteral("No pairing QR code in that picture."));
        co_return;
    }
    co_await run(*qr);
}

QCoro::Task<> LinkDeviceScannerScreen::paste() {
    QPointer<LinkDeviceScannerScreen> self(this);
    platform::Clipboard& clipboard = platform::Clipboard::instance();
    QStringList texts;
    // An image is tried first, since a screenshot is the expected content.
    if (const std::optional<QImage> picture = co_await clipboard.image())
        texts = LinkDeviceScannerState::decodeImage(*picture);
    if (!self) co_return;
    // Reached with no image and also with an image that holds no readable code. Clipboard text
    // then goes through the same take() as decoded QR content, so the copied text of a pairing
    // code works as well.
    if (texts.isEmpty()) {
        if (const std::optional<QString> text = co_await clipboard.text()) texts.append(*text);
        if (!self) co_return;
    }
    const std::optional<DeviceLinkService::LinkQr> qr = state_->take(texts);
    if (!qr) {
        if (!state_->busy())
            ui::SnackBarHost::of(this).showMessage(
                QStringLiteral("No pairing QR code on the clipboard."));
        co_return;
    }
    co_await run(*qr);
}

// Asks for the code in a dialog and passes a complete one to run(). It does not open while a
// request is running.
QCoro::Task<> LinkDeviceScannerScreen::enterCode() {
    QPointer<LinkDeviceScannerScreen> self(this);
    if (state_->busy()) co_return;
    QList<ui::DialogButton> buttons;
    buttons.append(ui::DialogButton{QStringLiteral("Cancel"), false, ui::DialogButton::Kind::Text});
    buttons.append(ui::DialogButton{QStringLiteral("Link"), true, ui::DialogButton::Kind::Filled});
    auto* dialog = new ui::Dialog(QStringLiteral("Enter pairing code"), QString(), buttons);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("pairing_code_field"));
    field->setMaxLength(6);
    field->setPlaceholderText(QStringLiteral("6-digit code from the other computer"));
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    dialog->setBody(field);
    // The field belongs to the dialog, which may be gone once its result arrives, so it is watched
    // by a QPointer and tested before its text is read.
    QPointer<QLineEdit> input(field);
    dialog->open(ui::Navigator::require(this));
    field->setFocus();
    const QVariant answer = co_await dialog->result();
    // Link answers true and Cancel false. A dialog closed without an answer gives an invalid
    // QVariant, whose toBool() is also false, so it counts as Cancel.
    if (!self || !answer.toBool() || !input) co_return;
    QString code = input->text().trimmed();
    // An empty field ends quietly like a cancel, a partial code gets a hint, and only a usable one
    // goes on to run().
    switch (state_->takeTyped(code)) {
        case LinkDeviceScannerState::Typed::Empty:
            co_return;
        case LinkDeviceScannerState::Typed::Incomplete:
            ui::SnackBarHost::of(this).showMessage(QStringLiteral("Enter the full 6-digit code."));
            co_return;
        case LinkDeviceScannerState::Typed::Usable:
            break;
    }
    // A typed code carries no request id, so that part is left empty; run() fills it in from the
    // device description.
    const DeviceLinkService::LinkQr typed{QString(), code};
    co_await run(typed);
}

// The shared last stretch for all sources. The request is taken by value because it is needed
// after several awaits. While the screen exists, each way out calls finish() with the same qr that
// came in, with true only after an approval, so the state learns how the request ended.
QCoro::Task<> LinkDeviceScannerScreen::run(DeviceLinkService::LinkQr qr) {
    QPointer<LinkDeviceScannerScreen> self(this);
    ui::SnackBarHost& bars = ui::SnackBarHost::of(this);
    // Declared outside the try block because the name and request id are needed after it.
    DeviceLinkService::WaitingDevice device;
    try {
        device = co_await state_->describe(qr);
    } catch (const std::exception& e) {
        if (!self) co_return;
        bars.showMessage(settings_texts::linkFailure(base::errorText(e)));
        state_->finish(qr, false);
        co_return;
    }
    if (!self) co_return;
    // The device is named before anything is approved, so the user can compare it with the
    // computer in front of them.
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Link this computer?"),
        QStringLiteral("“%1” asks to sign in to your Zelqo account. It will see your chats and can "
                       "send messages as you. "
                       "Link it only if it is the computer in front of you.")
            .arg(device.deviceName),
        QStringLiteral("Link"), ui::DialogButton::Kind::Filled);
    if (!self) co_return;
    // A refusal is a normal end: no message, and the page stays open for another code.
    if (!yes) {
        state_->finish(qr, false);
        co_return;
    }
    // The id from the description wins and the scanned one is the fallback. For a typed 123456 the
    // incoming id is empty; if the device reports id "r1", the approval is sent with "r1" and
    // 123456.
    const DeviceLinkService::LinkQr approved{
        device.requestId.isEmpty() ? qr.requestId : device.requestId, qr.code};
    try {
        co_await state_->approve(approved);
    } catch (const std::exception& e) {
        // A failed approval leaves the page open after the message, so the user can try again.
        if (!self) co_return;
        bars.showMessage(settings_texts::linkFailure(base::errorText(e)));
        state_->finish(qr, false);
        co_return;
    }
    bars.showMessage(QStringLiteral("Device linked. It will sign in now."));
    if (!self) co_return;
    // The state is finished before the page is removed, because removal may destroy this screen
    // and state_ with it. Nothing touches a member after removePage(), which passes true on as the
    // page's result.
    state_->finish(qr, true);
    ui::Navigator::require(this).removePage(this, true);
}
