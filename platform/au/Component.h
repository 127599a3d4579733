#pragma once
// The component protocol: a host opens an instance record for an entry function, then calls the entry
// with a selector and its arguments. The entry keeps its object in the record's storage.
//
// Arguments travel as machine words in call order; floats as their bits. ComponentCall builds a call,
// componentArgument reads one back.

#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/au/AUTypes.h"
#include "platform/au/EventLoop.h"

struct ComponentParameters {
    static constexpr int kMaxArguments = 8;
    int16_t what;
    uint16_t count;
    uintptr_t params[kMaxArguments];
};

typedef OSStatus (*ComponentEntryProc)(ComponentParameters* params, void* storage);

// What a host offers the units it opens: its main event loop and the notice of parameter changes
// made through AUParameterSet (the host's parameter listeners). Any field may be null.
struct AUHostContext {
    EventLoop* mainLoop = nullptr;
    void (*parameterChanged)(void* userData, const AudioUnitParameter* parameter,
                             AudioUnitParameterValue value) = nullptr;
    void* userData = nullptr;
};

struct ComponentInstanceRecord {
    ComponentEntryProc entry;
    void* storage;
    ComponentDescription description;
    const AUHostContext* host;
};

template <typename T>
uintptr_t componentWord(T value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32_t>(value);
    else
        return static_cast<uintptr_t>(value);
}

template <typename T>
T componentArgument(const ComponentParameters& p, int index) {
    const uintptr_t word = index < p.count ? p.params[index] : 0;
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(word);
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(static_cast<uint32_t>(word));
    else
        return static_cast<T>(word);
}

template <typename... A>
ComponentParameters ComponentCall(int16_t what, A... args) {
    static_assert(sizeof...(A) <= ComponentParameters::kMaxArguments);
    return ComponentParameters{what, static_cast<uint16_t>(sizeof...(A)), {componentWord(args)...}};
}

// ---- Component Manager ----
// Opens an instance: the entry's open selector runs with the new record. Null on failure.
OSStatus OpenComponentInstance(ComponentEntryProc entry, const ComponentDescription& description,
                               const AUHostContext* host, ComponentInstance* outInstance);
// The entry's close selector, then the record is freed; null is ignored.
OSStatus CloseComponent(ComponentInstance instance);
OSStatus CallComponent(ComponentInstance instance, ComponentParameters call);
void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
void* GetComponentInstanceStorage(ComponentInstance instance);
OSStatus GetComponentInfo(ComponentInstance instance, ComponentDescription* description);

// Base of every component object. Entry calls reach ComponentEntryDispatch; exceptions thrown below
// it carry a status (OSStatus) and are turned into results by ComponentEntryPoint.
class ComponentBase {
public:
    explicit ComponentBase(ComponentInstance instance) : instance_(instance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    ComponentInstance GetComponentInstance() const { return instance_; }
    // Runs after construction, before the host sees the object.
    virtual void PostConstructor() {}
    // Runs before the object is deleted by the close selector.
    virtual void PreDestructor() {}
    virtual OSStatus Version() { return 0x00010000; }
    // Whether the entry answers a selector (the can-do selector asks this).
    virtual bool CanDo(int16_t selector) const {
        return selector >= kComponentVersionSelect && selector <= kComponentOpenSelect;
    }
    virtual OSStatus ComponentEntryDispatch(ComponentParameters* params);
    // The host's main loop, or this process's own when the host gave none.
    EventLoopRef MainEventLoop() const;

private:
    const ComponentInstance instance_;
};

// The entry function of a component class: open makes a T, close deletes it, everything else goes to
// its dispatch. Out of memory answers -108, a thrown status that status, any other exception -1.
template <class T>
struct ComponentEntryPoint {
    static OSStatus Dispatch(ComponentParameters* params, void* storage) {
        if (!params) return kAudio_ParamError;
        try {
            if (params->what == kComponentOpenSelect) {
                const auto instance = componentArgument<ComponentInstance>(*params, 0);
                if (!instance) return kAudio_ParamError;
                auto object = std::make_unique<T>(instance);
                object->PostConstructor();
                SetComponentInstanceStorage(instance, static_cast<ComponentBase*>(object.release()));
                return noErr;
            }
            auto* base = static_cast<ComponentBase*>(storage);
            if (!base) return kAudio_ParamError;
            if (params->what == kComponentCloseSelect) {
                std::unique_ptr<T> object(static_cast<T*>(base));
                SetComponentInstanceStorage(object->GetComponentInstance(), nullptr);
                object->PreDestructor();
                return noErr;
            }
            return base->ComponentEntryDispatch(params);
        } catch (const std::bad_alloc&) {
            return memFullErr;
        } catch (OSStatus status) {
            return status;
        } catch (...) {
            return -1;
        }
    }
};
