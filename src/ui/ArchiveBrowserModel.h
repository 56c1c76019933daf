#pragma once
// The document's tree as the column browser reads it: one column of names
// and icons below the root that the document answers at each reset.
//
// Every node the browser has been shown is kept alive here with its list
// of children, read once per reset: an entry builds that list anew on each
// children() call, and a folder of 100,000 entries is asked for its row
// count and its rows far more often than it changes. The cache goes at the
// next reset, which is the only way the tree changes under the model: the
// document answers no root while a job fills the tree and reloads the
// browser before and after, so nothing here ever reads a tree being filled.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractItemModel>
#include <QIcon>

#include "Archive/core/IFileEntry.h"

class ZipDocument;

class ArchiveBrowserModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // What the model shows below its invisible root; none shows nothing.
    using RootSource = std::function<std::shared_ptr<IFileEntry>()>;
    // The item itself, as a std::shared_ptr<IFileEntry>.
    static constexpr int EntryRole = Qt::UserRole;

    explicit ArchiveBrowserModel(RootSource root, QObject* parent = nullptr);
    ~ArchiveBrowserModel() override;

    // The document's browser root while the document lives.
    static RootSource rootOf(std::weak_ptr<const ZipDocument> document);

    // Forgets every node and reads the root again.
    void reload();

    // The item at the index; none for the root or another model's index.
    std::shared_ptr<IFileEntry> entry(const QModelIndex& index) const;
    // The item the model's rows hang from; none before a root was answered.
    std::shared_ptr<IFileEntry> rootEntry() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // One shown item: where it sits and, once asked for, what it holds.
    struct Node {
        std::shared_ptr<IFileEntry> entry;
        const Node* parent = nullptr;
        int row = 0;
        bool leaf = true;
        // Filled on the first question of a reset.
        mutable std::optional<std::vector<std::shared_ptr<IFileEntry>>> children = std::nullopt;
        // Found on the first paint: a local file's icon asks the disk
        // whether it is a folder, and cells are painted over and over.
        mutable std::optional<QIcon> icon = std::nullopt;
    };

    // The root for the invalid index; none for another model's index.
    const Node* nodeAt(const QModelIndex& index) const;
    const std::vector<std::shared_ptr<IFileEntry>>& childrenOf(const Node& node) const;
    const Node& nodeFor(const std::shared_ptr<IFileEntry>& entry, const Node& parent, int row) const;
    QIcon iconFor(const Node& node) const;

    RootSource rootSource_;
    // Keyed by the entry: a tree holds each of its nodes in one place.
    mutable std::unordered_map<const IFileEntry*, std::unique_ptr<Node>> nodes_;
    const Node* root_ = nullptr;
    // Themes are searched once per icon name.
    mutable std::unordered_map<std::string, QIcon> icons_;
};

Q_DECLARE_METATYPE(std::shared_ptr<IFileEntry>)
