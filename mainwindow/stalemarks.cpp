#include "stalemarks.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Kept on the field itself, so that a field is marked at most once.
constexpr char StaleProperty[] = "htxStale";

} // namespace

StaleMarks::StaleMarks(QObject *parent)
    : QObject(parent)
{
}

void StaleMarks::Watch(QLineEdit *field)
{
    m_Fields.push_back(field);
    connect(field, &QLineEdit::textChanged, this, [this, field] { SetStale(field, false); });
}

void StaleMarks::Watch(QComboBox *list)
{
    m_Fields.push_back(list);
    connect(list, &QComboBox::currentIndexChanged, this, [this, list] { SetStale(list, false); });
}

void StaleMarks::MarkAll()
{
    for (QWidget *field : m_Fields)
        SetStale(field, true);
}

bool StaleMarks::IsStale(const QWidget *field) const
{
    return field->property(StaleProperty).toBool();
}

void StaleMarks::SetStale(QWidget *field, bool stale)
{
    if (IsStale(field) == stale)
        return;
    field->setProperty(StaleProperty, stale);
    // Only the roles set here are the field's own; a palette without any
    // gives it back the colours it inherits.
    QPalette colours;
    if (stale) {
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText}) {
            const QColor grey = field->palette().color(QPalette::Disabled, role);
            colours.setColor(QPalette::Active, role, grey);
            colours.setColor(QPalette::Inactive, role, grey);
        }
    }
    field->setPalette(colours);
}
