#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/glyphs.h"

// One entry of the attachment sheet: a coloured 52 px circle with a white icon and its
// label under it.
class Attach final : public QWidget {
    Q_OBJECT
public:
    Attach(ui::Glyph icon, QString label, QColor colour, QWidget* parent = nullptr);

    [[nodiscard]] const QString& label() const { return label_; }
    [[nodiscard]] QSize sizeHint() const override { return {76, 84}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ui::Glyph icon_;
    QString label_;
    QColor colour_;
};

// The sheet behind the composer's paper clip: Photo, Video, Document, DICOM and Location in
// a grid of four columns. A tap closes the sheet with that entry.
class AttachmentSheet final : public QWidget {
    Q_OBJECT
public:
    enum class Entry { Photo = 1, Video, Document, Dicom, Location };

    explicit AttachmentSheet(QWidget* parent = nullptr);

    [[nodiscard]] Attach* entry(Entry which) const;

    // Opens the sheet over `context` and gives the entry tapped, or none when it was
    // dismissed.
    static QCoro::Task<std::optional<Entry>> pick(QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Attach*> entries_;
};
