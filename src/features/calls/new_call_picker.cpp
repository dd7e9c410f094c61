#include "features/calls/new_call_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/errors/failure_text.h"
#include "core/firestore/calls_repo.h"
#include "core/navigation/route_paths.h"
#include "core/picker/contact_picker_model.h"
#include "core/views/contact_picker_screen.h"
#include "features/calls/start_call_route_args.h"
#include "ui/bottom_sheet.h"
#include "ui/glyph_view.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

// One row of the type sheet: an icon and a label, closing the sheet with `type`.
QPushButton* typeRow(ui::Glyph glyph, const QString& text, CallType type, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(type == CallType::Video ? QStringLiteral("video_call_row")
                                               : QStringLiteral("voice_call_row"));
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(52);
    row->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 0; }"
                       "QPushButton:hover { background: rgba(128,128,128,30); }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 0, 16, 0);
    layout->setSpacing(16);
    layout->addWidget(new ui::GlyphView(glyph, 24, ui::Style::onSurface(parent->palette()), row));
    auto* label = new ui::PlainLabel(text, row);
    label->setFont(ui::Style::font(16));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 1);
    QObject::connect(row, &QPushButton::clicked, row, [row, type] {
        ui::Navigator::require(row).pop(QVariant::fromValue(int(type)));
    });
    return row;
}

QCoro::Task<> confirmCall(QPointer<NewCallPicker> page, QList<FsUser> chosen) {
    if (chosen.isEmpty() || !page) co_return;
    const FsUser user = chosen.first();
    const std::optional<CallType> type = co_await NewCallPicker::pickType(page, user.displayName);
    if (!page) co_return;
    if (!type) {
        page->picker()->model().confirmDeclined();
        co_return;
    }
    // A failure reaches the picker, which shows it and stays open.
    const FsCall call = co_await CallsRepo::instance().ring(user.uid, *type);
    if (!page) co_return;
    StartCallRouteArgs args;
    args.callId = call.callId;
    args.peerName = user.displayName;
    args.isVideo = *type == CallType::Video;
    args.isCaller = true;
    (void)ui::Navigator::require(page).replace(route_paths::kStartCall, args.toExtra());
}

}  // namespace

NewCallPicker::NewCallPicker(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("new_call_picker"));
    QPointer<NewCallPicker> self(this);
    picker_ = new ContactPickerScreen(
        QStringLiteral("New call"), QStringLiteral("Call"),
        [self](QList<FsUser> chosen) { return confirmCall(self, std::move(chosen)); }, false, {},
        this);
    picker_->model().setFailedAction(FailedAction::Ring);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker_);
}

QCoro::Task<std::optional<CallType>> NewCallPicker::pickType(QWidget* context, QString name) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("call_type_sheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    auto* heading = new ui::PlainLabel(name, content);
    heading->setObjectName(QStringLiteral("call_type_name"));
    heading->setFont(ui::Style::font(17, QFont::Bold));
    heading->setContentsMargins(20, 4, 20, 8);
    column->addWidget(heading);
    column->addWidget(
        typeRow(ui::Glyph::Phone, QStringLiteral("Voice call"), CallType::Audio, content));
    column->addWidget(
        typeRow(ui::Glyph::Videocam, QStringLiteral("Video call"), CallType::Video, content));
    const QVariant answer = co_await ui::BottomSheet::show(context, content);
    if (!answer.isValid()) co_return std::nullopt;
    co_return static_cast<CallType>(answer.toInt());
}
