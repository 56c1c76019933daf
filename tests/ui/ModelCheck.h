#pragma once
// Qt's item model checker over a model for as long as this lives, with
// what it found collected instead of printed.

#include <memory>

#include <QStringList>

class QAbstractItemModel;
class QAbstractItemModelTester;

namespace uitest {

class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel* model);
    ~ModelCheck();
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

    // Each broken rule the checker reported, in its words.
    const QStringList& failures() const { return failures_; }

private:
    QStringList failures_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

} // namespace uitest
