#pragma once
// The preview column of a document's browser: one view for the selected
// item, replaced when another item is selected, and the document's way to
// show what it extracted for the preview.
//
// The column's widget is a container made once, whose only child is the
// current view, so the window hands it to QColumnView::setPreviewWidget a
// single time. The column view then owns the container; until then the
// controller does.

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "document/IPreviewPort.h"

class IFileEntry;
class QWidget;
#include "preview/TextPlainView.h"

class PreviewViewController : public QObject, public IPreviewPort {
    Q_OBJECT

public:
    explicit PreviewViewController(QObject* parent = nullptr);
    ~PreviewViewController() override;

    PreviewViewController(const PreviewViewController&) = delete;
    PreviewViewController& operator=(const PreviewViewController&) = delete;

    // Null once whoever owned it has deleted it.
    QWidget* widget() const { return container_; }
    // Null before the first item.
    TextPlainView* currentView() const { return view_; }

    // A new view for an item other than the one shown (the same node, or a
    // local file of the same path, keeps the view); null changes nothing.
    void setRepresentedObject(const std::shared_ptr<IFileEntry>& item);
    void windowSizeChange();
    void viewFile(const std::string& path);

    // --- IPreviewPort ---
    std::function<void()> prepareView(const std::shared_ptr<IFileEntry>& item, const std::string& path) override;
    void showIcon() override;

private:
    QPointer<QWidget> container_;
    QPointer<TextPlainView> view_;
    // Made on the main thread; workers copy it into the steps they return.
    const QPointer<PreviewViewController> self_;
};
