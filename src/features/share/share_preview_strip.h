#pragma once

#include <QList>
#include <QWidget>

#include "core/sharing/incoming_share_file.h"

// The shared files over the share target's list: a picture tile per image, and for any other
// file its name, its full path (so that nothing is sent before the member sees which file it
// is) and its MIME type. Nothing at all without files.
class SharePreviewStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;

    explicit SharePreviewStrip(const QList<IncomingShareFile>& files, QWidget* parent = nullptr);

    [[nodiscard]] int tileCount() const { return tiles_; }

private:
    int tiles_ = 0;
};
