#pragma once
// Native stand-in for the DirectSound names that the click-sound library uses: the wave format
// record, the buffer description, the device and buffer interfaces and DirectSoundCreate. Written
// from what the library needs; the interfaces keep the real method names and argument order, as
// C++ abstract classes, so the library's calls read the same in both builds. The objects behind
// them are the scripted fakes of fake_device.cpp and fake_buffer.cpp (see directsound_control.h).
#include <stdint.h>

// Included by windows_api.h, after its basic types.

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef const GUID &REFIID;
typedef const GUID *LPCGUID;

inline bool IsEqualGUID(const GUID &a, const GUID &b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

typedef uint32_t ULONG;
typedef DWORD *LPDWORD;

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Results, with the platform's values.
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define DS_OK ((HRESULT)0)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_FAIL ((HRESULT)0x80004005)
#define DSERR_GENERIC E_FAIL
#define DSERR_NOINTERFACE E_NOINTERFACE
#define DSERR_INVALIDPARAM ((HRESULT)0x80070057)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_NODRIVER ((HRESULT)0x88780078)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)

#define WAVE_FORMAT_PCM 1

// The wave format record: 18 bytes, no padding, as in a RIFF "fmt " chunk.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;       // 1: PCM
    WORD nChannels;        // 1 mono, 2 stereo
    DWORD nSamplesPerSec;  // samples per second per channel
    DWORD nAvgBytesPerSec; // bytes per second
    WORD nBlockAlign;      // bytes of one sample frame, all channels
    WORD wBitsPerSample;   // 8 (unsigned) or 16 (signed) for PCM
    WORD cbSize;           // bytes of extra format data behind the record; ignored for PCM
};
#pragma pack(pop)
typedef WAVEFORMATEX *LPWAVEFORMATEX;
typedef const WAVEFORMATEX *LPCWAVEFORMATEX;

// The five-field buffer description. Its dwSize is 20, its size on the 32-bit platform, in the
// native build too, where the pointer makes the record longer.
#define DSBUFFERDESC1_SIZE 20
struct DSBUFFERDESC1 {
    DWORD dwSize;               // DSBUFFERDESC1_SIZE
    DWORD dwFlags;              // DSBCAPS_*
    DWORD dwBufferBytes;        // bytes of sound memory
    DWORD dwReserved;           // 0
    LPWAVEFORMATEX lpwfxFormat; // the buffer's format
};

// The longer description of later platform versions: the same five fields and a 3D algorithm.
struct DSBUFFERDESC {
    DWORD dwSize;               // DSBUFFERDESC1_SIZE (the five-field form) or sizeof(DSBUFFERDESC)
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;       // read only when dwSize says the field is there
};
typedef const DSBUFFERDESC *LPCDSBUFFERDESC;

#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000

#define DSSCL_NORMAL 1

#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004

#define DSBPLAY_LOOPING 0x00000001

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// The 3D-buffer interface: the library only tests that a buffer offers it.
struct IDirectSound3DBuffer : IUnknown {
protected:
    ~IDirectSound3DBuffer() = default;
};

struct IDirectSoundBuffer : IUnknown {
    virtual HRESULT GetStatus(LPDWORD status) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *first, LPDWORD first_bytes, LPVOID *second,
                         LPDWORD second_bytes, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) = 0;
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};

struct IDirectSound : IUnknown {
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer **buffer,
                                      IUnknown *outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

protected:
    ~IDirectSound() = default;
};

typedef IDirectSound *LPDIRECTSOUND;
typedef IDirectSoundBuffer *LPDIRECTSOUNDBUFFER;
typedef IDirectSound3DBuffer *LPDIRECTSOUND3DBUFFER;

extern "C" {
// Opens the default device (device null); `outer` must be null. The fake device holds one reference.
HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND *sound, IUnknown *outer);
}
