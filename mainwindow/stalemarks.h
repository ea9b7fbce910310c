#pragma once

#include <QObject>

#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

// The form's module values that may no longer be true: after a read went
// unanswered, what the fields still show came from an earlier answer, maybe
// from another station, so they are greyed until an answer (or the user)
// fills them again.
class StaleMarks : public QObject
{
    Q_OBJECT

public:
    explicit StaleMarks(QObject *parent = nullptr);

    void Watch(QLineEdit *field);
    void Watch(QComboBox *list);
    // Greys every watched field.
    void MarkAll();
    bool IsStale(const QWidget *field) const;

private:
    void SetStale(QWidget *field, bool stale);

    std::vector<QWidget *> m_Fields;
};
