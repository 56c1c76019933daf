#pragma once
// Finding a column of the browser the way a user sees it.

#include <QCoreApplication>
#include <QListView>

#include "ui/ZipDocumentBrowser.h"

namespace uitest {

// The live column listing the children of `parent` (column 0 for the
// root); columns the view has closed are deleted first.
inline QListView* browserColumn(const ZipDocumentBrowser& browser, const QModelIndex& parent = {})
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QListView* list : browser.viewport()->findChildren<QListView*>(Qt::FindDirectChildrenOnly))
        if (list->rootIndex() == parent)
            return list;
    return nullptr;
}

} // namespace uitest
