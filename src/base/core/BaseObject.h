#pragma once
// A root for classes handed around by shared pointer: `class X : public
// BaseObject<X>` gives X::instance(...), which makes an X with whatever
// constructor the arguments choose.

#include <memory>
#include <utility>

template <typename Derived>
class BaseObject {
public:
    template <typename... Args>
    static std::shared_ptr<Derived> instance(Args&&... args)
    {
        return std::make_shared<Derived>(std::forward<Args>(args)...);
    }

protected:
    BaseObject() = default;
    ~BaseObject() = default;
};
