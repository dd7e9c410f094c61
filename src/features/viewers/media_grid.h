#pragma once

#include <QList>
#include <QScrollArea>

#include "core/firestore/fs_message.h"

class QGridLayout;
namespace backend {
class Storage;
}

// The Media tab: photos and videos in three columns of square cells. A photo shows its
// image; a video its thumbnail when it has one, else a film icon (a video file is never
// fetched as an image); a message still uploading, or whose picture is not in this program's
// storage, a broken-image icon. A click on a cell says which one.
class MediaGrid final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 2;

    explicit MediaGrid(QWidget* parent = nullptr);

    void setMessages(const QList<FsMessage>& messages);
    [[nodiscard]] int cellCount() const { return int(cells_.size()); }
    // What a cell's message shows: the URL loaded as an image, or none for an icon.
    [[nodiscard]] static QString imageUrlOf(const FsMessage& message);
    [[nodiscard]] QWidget* cellAt(int index) const { return cells_.value(index); }

signals:
    void activated(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCells();

    const backend::Storage& storage_;
    QWidget* canvas_;
    QList<QWidget*> cells_;
};
