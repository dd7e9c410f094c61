#pragma once

#include <QWidget>

// "This file type can't be previewed here.", with a button that opens the file outside the
// program when there is a URL to open. Its texts are in the theme's inks, or light when it
// lies on black (a scan's page) in either theme.
class UnsupportedPanel final : public QWidget {
    Q_OBJECT
public:
    UnsupportedPanel(const QString& name, bool canOpen, bool onBlack, QWidget* parent = nullptr);

signals:
    void openRequested();
};
