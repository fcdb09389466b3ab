#pragma once
// Sound effects by numeric id: samples with a sound type each, a
// process-wide volume per sound type, a container volume, pan and on/off
// switch, a queue of up to 32 ids played one after another and sequences
// of ids played with a fixed pause between them. Volumes run 0..255; a
// type volume of 255 lifts the type's regulation.
#include <map>
#include <memory>
#include <string>

#include "basekit/export.h"

class CMilesSample;

class BASEKIT_API CSampleContainerItem {
public:
    // With create set the item holds a new, empty sample.
    CSampleContainerItem(int create, unsigned long id);
    virtual ~CSampleContainerItem();
    CSampleContainerItem(const CSampleContainerItem&) = delete;
    CSampleContainerItem& operator=(const CSampleContainerItem&) = delete;
    CMilesSample* GetSample() const { return m_sample; }
    unsigned long GetId() const { return m_id; }

private:
    CMilesSample* m_sample;
    unsigned long m_id;
};

class BASEKIT_API CSampleContainer {
public:
    static constexpr unsigned long kEndOfSequence = 4294967295ul;
    static constexpr int kQueueSize = 32;

    explicit CSampleContainer(unsigned long delay);
    virtual ~CSampleContainer();
    CSampleContainer(const CSampleContainer&) = delete;
    CSampleContainer& operator=(const CSampleContainer&) = delete;

    int Load(unsigned long id, const char* fileName, const char* typeName);
    CMilesSample* FindSample(unsigned long id);
    int Play(unsigned long id, int loop, int wait);
    int IsPlaying(unsigned long id, int ignoreVolume);
    int IsFading(unsigned long id);
    int Stop(unsigned long id);
    long GetVolume(unsigned long id);
    int Enable(int on);
    int IsEnabled() const { return m_enabled; }
    int SetPan(short p);
    short GetPan() const { return m_pan; }
    int SetVolume(long v);
    long GetVolume() const { return m_volume; }
    int SetVolume(unsigned long id, long v);
    int Fade(unsigned long id, float volume, float ms);
    int SetTypeVolume(const char* type, long v);
    static void AddTypeVolume(const char* type, long v);
    static void ClearTypeVolumes();

    void AddCircularBuffer(unsigned long id);
    void PlayCircularBuffer();
    void StopCircularBuffer();
    int IsInCircularBuffer(unsigned long id, int ignoreVolume);
    void RemoveFromCircularBuffer(unsigned long id);
    void FadeAndRemoveFromCircularBuffer(unsigned long id, long from, long to, float ms);
    int QueuedCount() const { return m_queueCount; }

    void SetSequenceSize(long n);
    long AddSample(unsigned long id);
    int StartSequence(long* ids);
    int StartInternalSequence();
    int PlaySequence();

    // The tree's order: 0 equal, -1 when b's id is below a's, else 1.
    static long cbTreeCmp(const CSampleContainerItem* a, const CSampleContainerItem* b);

private:
    struct TypeEntry {
        std::string type;
        long ownVolume;
    };
    CSampleContainerItem* FindContainerItem(unsigned long id);
    bool IsRegulated(unsigned long id) const;
    void StopAll();
    void DropSequence();

    int m_queueHead = 0;
    int m_queueCount = 0;
    unsigned long m_queue[kQueueSize] = {};
    CMilesSample* m_lastQueued = nullptr;

    std::map<unsigned long, std::unique_ptr<CSampleContainerItem>> m_items;
    std::map<unsigned long, TypeEntry> m_types;

    long* m_sequence = nullptr;
    unsigned long m_sequenceIndex = 0;
    bool m_ownsSequence = false;
    long m_sequenceCapacity = 10;
    long* m_internalSequence = nullptr;  // built by AddSample

    unsigned long m_delay;
    long m_volume = 255;
    int m_enabled = 1;
    short m_pan = 0;

    static std::map<std::string, int> m_typeVolumes;
};
