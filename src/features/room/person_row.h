#pragma once

#include <QWidget>

#include "features/room/person_line.h"

class QHBoxLayout;

// A person in a room sheet: the initial circle, the name in bold (and a second line), and the
// row's own controls at the right.
class PersonRow final : public QWidget {
    Q_OBJECT
public:
    explicit PersonRow(const PersonLine& line, QWidget* parent = nullptr);

    // Adds a control at the right end.
    void addTrailing(QWidget* widget);
    // Adds a small widget under the name (a role chip, a hand).
    void addDetail(QWidget* widget);

private:
    QHBoxLayout* trailing_;
    QHBoxLayout* details_;
};
