#pragma once
// The text mark for one recipient in the window: each column's variable takes the row's value.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "RecipientVariables.h"

inline QString RecipientText(const QString& text, const QStringList& columns, const QStringList& values) {
    std::vector<std::string> c, v;
    for (const QString& s : columns) c.push_back(s.toStdString());
    for (const QString& s : values) v.push_back(s.toStdString());
    return QString::fromStdString(cli::FillRecipientFields(text.toStdString(), c, v));
}
