// The component model of the platform: persistent objects with assignment,
// components with an owner, a name and the components they own, and
// collections of items (owned collections know their owner).
// Everything here is used on the user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Exceptions.h"

class TPersistent;
class TComponent;
class TCollection;

// A notify event: raised with the sender, only when set.
using TNotifyEvent = std::function<void(TPersistent* sender)>;

class TPersistent {
public:
    virtual ~TPersistent() = default;

    // Copies `source` into this object. The default asks the source to
    // assign itself to this (AssignTo); classes that know their source
    // override it.
    virtual void Assign(TPersistent* source);

    // The class name used in messages ("Cannot assign a %s to a %s").
    virtual std::string ClassName() const { return "TPersistent"; }

protected:
    // Copies this object into `dest`. The default raises EConvertError
    // "Cannot assign a <this class> to a <dest class>" (or "nil" for none).
    virtual void AssignTo(TPersistent* dest);
};

// A component: owned by its owner, which destroys it; owns the components
// created with it as their owner, destroying them in reverse order.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // Raises Exception "A component named <name> already exists" when the
    // owner already owns another component of that name (any case); empty
    // names never clash.
    void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const;
    // The owned component with this name (case-insensitive), or nullptr.
    TComponent* FindComponent(const std::string& name) const;

    // Removes `component` from the owned list without destroying it.
    void RemoveComponent(TComponent* component);
    void InsertComponent(TComponent* component);

    // True while the destructor runs (like csDestroying).
    bool Destroying() const { return FDestroying; }

protected:
    bool FDestroying = false;

private:
    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
};

class TCollectionItem : public TPersistent {
public:
    // Adds itself to `collection` (when not null) as the last item.
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    std::string ClassName() const override { return "TCollectionItem"; }

    TCollection* Collection() const { return FCollection; }
    // Moves the item into another collection (or none).
    void SetCollection(TCollection* collection);
    int Index() const;
    int ID() const { return FID; }
    // The name shown for the item; the class name when none was set.
    virtual std::string DisplayName() const;
    virtual void SetDisplayName(const std::string& name) { FDisplayName = name; }

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
    std::string FDisplayName;
};

// An ordered list of items of one class. The collection owns its items.
class TCollection : public TPersistent {
public:
    using TItemFactory = std::function<TCollectionItem*(TCollection*)>;

    // `factory` creates one item of the collection's item class and adds it
    // to the collection passed in (by constructing the item with it).
    explicit TCollection(TItemFactory factory);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    std::string ClassName() const override { return "TCollection"; }

    // Clears this collection, then adds one item per source item and
    // assigns it from that item. Other sources: TPersistent's default.
    void Assign(TPersistent* source) override;

    int Count() const { return static_cast<int>(FItems.size()); }
    // The item at `index`; EListError "List index out of bounds (%d)" outside
    // 0..Count-1.
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TCollectionItem* item) const;
    // The owner of an owned collection; nullptr here.
    virtual TPersistent* GetOwner() const { return nullptr; }

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    TItemFactory FFactory;
    std::vector<TCollectionItem*> FItems;
    int FNextID = 0;
};

class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* owner, TItemFactory factory) : TCollection(std::move(factory)), FOwner(owner) {}
    std::string ClassName() const override { return "TOwnedCollection"; }
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};

// Raises the list-index error for `index`.
[[noreturn]] void ListIndexError(int index);

// A list that owns its items and frees them when removed or when the list
// is freed (last item first).
class TObjectList {
public:
    TObjectList() = default;
    ~TObjectList() { Clear(); }
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    void Add(TPersistent* item) { FItems.emplace_back(item); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TPersistent* Items(int index) const
    {
        if (index < 0 || index >= Count())
            ListIndexError(index);
        return FItems[static_cast<size_t>(index)].get();
    }
    void Clear()
    {
        while (!FItems.empty())
            FItems.pop_back();
    }

private:
    std::vector<std::unique_ptr<TPersistent>> FItems;
};
