/*
 * Lets the user write a message and reports what they ask for through signals. An edit of the
 * field first runs the length limit, then the height fit, and then reaches Composer::onChanged(),
 * which chooses between the send button and the voice-note control and emits edited(). Whether
 * posting is refused is not kept in a variable: the hidden flag of the refusal label is that
 * state. Child colours are derived from the palette and set again when it changes.
 */
#include "features/chat/widgets/composer.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "features/chat/widgets/chat_fonts.h"
#include "theme/app_theme.h"
#include "theme/chat_palette.h"
#include "ui/icon_button.h"
#include "ui/style.h"

namespace {

constexpr int kButton = 44;
constexpr int kPillRadius = 24;

// The pill: the theme's surface with rounded ends and a light shadow.
class Pill final : public QWidget {
public:
    explicit Pill(QWidget* parent) : QWidget(parent) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(6);
        shadow->setOffset(0, 1);
        shadow->setColor(QColor(0, 0, 0, 40));
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ChatPalette::of(palette()).surface);
        // Half the height gives fully round ends while the pill is low, and the cap keeps a tall
        // one from bulging: height 40 gives 20, height 60 gives 24.
        const int radius = std::min(kPillRadius, height() / 2);
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

}  // namespace

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("composer_field"));
    setPlaceholderText(QStringLiteral("Message"));
    setFont(ChatFonts::font(15.5));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setStyleSheet(
        QStringLiteral("QPlainTextEdit#composer_field { background: transparent; border: none;"
                       " padding: 0px; margin: 0px; }"));
    document()->setDocumentMargin(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Slots run in the order they were connected, so the text is cut to the limit before its
    // height is measured.
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerField::enforceLimit);
    connect(this, &QPlainTextEdit::textChanged, this, &ComposerField::fitHeight);
    fitHeight();
}

void ComposerField::setMaxLength(int length) {
    maxLength_ = std::max(0, length);
    enforceLimit();
}

int ComposerField::length() const {
    return document()->characterCount() - 1;  // without the closing paragraph separator
}

void ComposerField::insertFromMimeData(const QMimeData* source) {
    if (maxLength_ <= 0 || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    const QTextCursor cursor = textCursor();
    // The paste replaces the selection, so selected text does not use up room. With a limit of 10,
    // 8 characters and 3 of them selected, 5 are kept and 5 may come in.
    const int kept = length() - (cursor.selectionEnd() - cursor.selectionStart());
    const int room = std::max(0, maxLength_ - kept);
    if (text.size() <= room) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString part = text.left(room);
    // An emoji can take two UTF-16 units; if the cut falls between them, the lone first half is
    // dropped too.
    if (!part.isEmpty() && part.back().isHighSurrogate()) part.chop(1);
    textCursor().insertText(part);
    ensureCursorVisible();
    // The shortened paste fits, so enforceLimit() finds no excess and the signal has to come from
    // here.
    emit textCut();
}

void ComposerField::enforceLimit() {
    const int excess = maxLength_ > 0 ? length() - maxLength_ : 0;
    if (excess <= 0) return;
    // What went in last stands before the cursor; text set as a whole loses its end.
    QTextCursor cut = textCursor();
    // With a limit of 10, 12 characters and the cursor at 7, the excess is 2 and characters 5 to 7
    // go. With the cursor at 0, where setPlainText() leaves it, there are not 2 characters before
    // it, so 10 to 12 go instead.
    int end = cut.position();
    if (end < excess) end = length();
    cut.setPosition(end - excess);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    // Removing text emits textChanged and enters this method again; that inner call finds no
    // excess and returns, so textCut is emitted once per cut.
    cut.removeSelectedText();
    emit textCut();
}

QSize ComposerField::sizeHint() const {
    const QFontMetrics fm(font());
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        // A block is one paragraph and may wrap into several lines. One that is not laid out yet
        // reports 0 lines and still counts as one.
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, 1, kMaxLines);
    const int margin = int(document()->documentMargin() * 2) + contentsMargins().top() +
                       contentsMargins().bottom();
    return {200, lines * fm.lineSpacing() + margin + 2};
}

void ComposerField::fitHeight() {
    const int h = sizeHint().height();
    if (height() != h) setFixedHeight(h);
    updateGeometry();
}

void ComposerField::keyPressEvent(QKeyEvent* event) {
    // Enter breaks the line like any text field; only the send button sends.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter) {
        // The base class does not see the key, so Enter does the same with or without modifiers.
        insertPlainText(QStringLiteral("\n"));
        fitHeight();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    fitHeight();
}

Composer::Composer(QWidget* parent)
    : QWidget(parent),
      pill_(new Pill(this)),
      emoji_(new ui::IconButton(ui::Glyph::Emoji, pill_)),
      field_(new ComposerField(pill_)),
      attach_(new ui::IconButton(ui::Glyph::Attach, pill_)),
      send_(new ui::IconButton(ui::Glyph::Send, kButton, this)),
      refusal_(new QLabel(this)) {
    setObjectName(QStringLiteral("composer"));
    emoji_->setToolTip(QStringLiteral("Emoji"));
    attach_->setToolTip(QStringLiteral("Attach"));
    send_->setToolTip(QStringLiteral("Send"));
    send_->setIconScale(0.45);
    send_->setColor(Qt::white);
    send_->setFill(AppTheme::brand());

    auto* pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(4, 4, 6, 4);
    pillRow->setSpacing(2);
    pillRow->addWidget(emoji_, 0, Qt::AlignBottom);
    pillRow->addWidget(field_, 1, Qt::AlignVCenter);
    pillRow->addWidget(attach_, 0, Qt::AlignBottom);

    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 6, 8, 8);
    row_->setSpacing(6);
    row_->addWidget(pill_, 1);
    row_->addWidget(send_, 0, Qt::AlignBottom);
    refusal_->setObjectName(QStringLiteral("composer_refusal"));
    refusal_->setTextFormat(Qt::PlainText);
    refusal_->setAlignment(Qt::AlignCenter);
    refusal_->setWordWrap(true);
    refusal_->setFont(ChatFonts::font(14));
    refusal_->setMinimumHeight(kButton);
    // Without an explicit hide the label would appear together with its parent, and onChanged()
    // would take that for a refusal.
    refusal_->hide();
    row_->addWidget(refusal_, 1);

    auto* mic = new ui::IconButton(ui::Glyph::Mic, kButton, this);
    mic->setToolTip(QStringLiteral("Record voice note"));
    mic->setIconScale(0.5);
    mic->setColor(Qt::white);
    mic->setFill(AppTheme::brand());
    mic->setEnabled(false);
    // This adds to row_ and runs onChanged(), so the layout and the refusal label must exist by
    // now.
    setVoiceNoteControl(mic);

    connect(send_, &QAbstractButton::clicked, this, &Composer::sendRequested);
    connect(attach_, &QAbstractButton::clicked, this, &Composer::attachRequested);
    connect(emoji_, &QAbstractButton::clicked, this, &Composer::emojiRequested);
    connect(field_, &ComposerField::textCut, this, &Composer::textCut);
    connect(field_, &QPlainTextEdit::textChanged, this, &Composer::onChanged);
    connect(field_, &QPlainTextEdit::cursorPositionChanged, this, &Composer::onChanged);
    applyColours();
    onChanged();
}

QString Composer::text() const {
    return field_->toPlainText();
}

void Composer::setText(const QString& text, int cursor) {
    field_->setPlainText(text);
    // The field may hold less than was given: past its limit.
    const int length = field_->length();
    QTextCursor c = field_->textCursor();
    // A cursor past the end is pulled back, since the field may have cut the text: 9 in a text of
    // 5 characters becomes 5.
    c.setPosition(cursor < 0 ? length : std::min(cursor, length));
    field_->setTextCursor(c);
}

void Composer::clear() {
    field_->clear();
}

void Composer::focusField() {
    field_->setFocus(Qt::OtherFocusReason);
}

void Composer::insertAtCursor(const QString& text) {
    // This goes around the paste handling, so text past the limit goes in first and is then
    // removed by enforceLimit(). A selection is replaced.
    field_->textCursor().insertText(text);
}

void Composer::setMaxLength(int length) {
    field_->setMaxLength(length);
}

void Composer::setVoiceNoteControl(QWidget* control) {
    // deleteLater() lets a control that is still handling an event finish first. voice_ is a
    // QPointer and turns null if the control is destroyed elsewhere.
    if (voice_) voice_->deleteLater();
    voice_ = control;
    if (!control) return;
    control->setParent(this);
    row_->addWidget(control, 0, Qt::AlignBottom);
    onChanged();
}

bool Composer::showsSend() const {
    return !send_->isHidden();
}

void Composer::setRefusal(const std::optional<QString>& text) {
    refusal_->setText(text.value_or(QString()));
    // An empty text still counts as a refusal; only nullopt brings the field back. The pill is
    // hidden, not cleared, which is what keeps the draft.
    refusal_->setVisible(text.has_value());
    pill_->setVisible(!text);
    onChanged();
}

void Composer::onChanged() {
    // isHidden() reads the label's own flag. isVisible() would also be false while the window is
    // not shown yet, and a refusal set early would be missed.
    const bool refused = !refusal_->isHidden();
    const bool hasText = !text().trimmed().isEmpty();
    send_->setVisible(hasText && !refused);
    if (voice_) voice_->setVisible(!hasText && !refused);
    const QTextCursor c = field_->textCursor();
    // Text and cursor changes both lead here, so one keystroke can emit this more than once;
    // listeners must cope with repeated values.
    emit edited(text(), c.selectionStart(), c.selectionEnd());
}

void Composer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), ChatPalette::of(palette()).composerBar);
}

void Composer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyColours() sets palettes on the children only, so it does not trigger this event on the
    // composer again.
    if (event->type() == QEvent::PaletteChange) applyColours();
}

void Composer::applyColours() {
    const ChatPalette colours = ChatPalette::of(palette());
    emoji_->setColor(colours.secondaryText);
    attach_->setColor(colours.secondaryText);
    QPalette fieldPalette = field_->palette();
    fieldPalette.setColor(QPalette::Text, colours.onSurface);
    fieldPalette.setColor(QPalette::PlaceholderText, colours.secondaryText);
    // A transparent base lets the painted pill show through the field.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(fieldPalette);
    QPalette refusalPalette = refusal_->palette();
    refusalPalette.setColor(QPalette::WindowText, colours.secondaryText);
    refusal_->setPalette(refusalPalette);
}
