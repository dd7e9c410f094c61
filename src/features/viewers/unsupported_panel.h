#pragma once

#include <QWidget>

// "This file type can't be previewed here.", with a button that opens the file outside the
// program when there is a URL to open.
class UnsupportedPanel final : public QWidget {
    Q_OBJECT
public:
    UnsupportedPanel(const QString& name, bool canOpen, QWidget* parent = nullptr);

signals:
    void openRequested();
};
