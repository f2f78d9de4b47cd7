// TObject and TComponent: components own the components made with them as owner and
// delete them when they go; a component deleted first leaves its owner's list.
#pragma once

#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }

protected:
    // Deletes the owned components, newest first; for owners that must do it before their
    // own teardown (a form, whose owned images may draw on it).
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};
