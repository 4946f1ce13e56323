// Plain values shared by the plug-in platform's wrapper classes: result codes,
// handles, flags and property codes.
//
// Result convention of every asynchronous call: TV_OK (0) for success,
// TV_OK_COMPLETIONPENDING (-1) when the result will arrive through the
// completion callback (always on the main thread), any other negative value
// for an error. A positive result is a byte count.
#ifndef TV_TYPES_H_
#define TV_TYPES_H_

#include <cstdint>

// A plug-in instance as the platform names it; 0 is no instance.
typedef int32_t TV_Instance;

enum TV_Error : int32_t {
  TV_OK = 0,
  TV_OK_COMPLETIONPENDING = -1,
  TV_ERROR_FAILED = -2,
  // The operation was cancelled, or its object went away before it ended.
  TV_ERROR_ABORTED = -3,
  TV_ERROR_BADARGUMENT = -4,
  TV_ERROR_BADRESOURCE = -5,
  // No memory was to be had for the operation.
  TV_ERROR_NOMEMORY = -8,
  // An operation of the same kind is still outstanding on the object.
  TV_ERROR_INPROGRESS = -11,
  TV_ERROR_FILENOTFOUND = -20,
  TV_ERROR_FILEEXISTS = -21,
  TV_ERROR_NOACCESS = -23,
  TV_ERROR_NOSPACE = -25,
  TV_ERROR_NOTAFILE = -26,
  // An operation did not end in the time allowed for it.
  TV_ERROR_TIMEDOUT = -30,
  // A download's status was not 200, or the transfer did not complete.
  TV_ERROR_HTTPFAILED = -40,
  // A download passed the size limit that its request set.
  TV_ERROR_TOOBIG = -41,
  TV_ERROR_CONNECTIONFAILED = -42,
};

enum TV_CompletionCallback_Flag : int32_t {
  TV_COMPLETIONCALLBACK_FLAG_NONE = 0,
  // A result known at once is returned by the call itself and the callback
  // is not run; only a pending result comes through the callback.
  TV_COMPLETIONCALLBACK_FLAG_OPTIONAL = 1,
};

enum TV_FileSystemType : int32_t {
  TV_FILESYSTEMTYPE_INVALID = 0,
  TV_FILESYSTEMTYPE_LOCALPERSISTENT = 2,
  TV_FILESYSTEMTYPE_LOCALTEMPORARY = 3,
};

enum TV_FileType : int32_t {
  TV_FILETYPE_REGULAR = 0,
  TV_FILETYPE_DIRECTORY = 1,
  TV_FILETYPE_OTHER = 2,
};

enum TV_FileOpenFlags : int32_t {
  TV_FILEOPENFLAG_READ = 1 << 0,
  TV_FILEOPENFLAG_WRITE = 1 << 1,
  TV_FILEOPENFLAG_CREATE = 1 << 2,
  TV_FILEOPENFLAG_TRUNCATE = 1 << 3,
  TV_FILEOPENFLAG_EXCLUSIVE = 1 << 4,
  TV_FILEOPENFLAG_APPEND = 1 << 5,
};

enum TV_MakeDirectoryFlags : int32_t {
  TV_MAKEDIRECTORYFLAG_NONE = 0,
  TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS = 1 << 0,
  // Fails with TV_ERROR_FILEEXISTS when the directory exists already.
  TV_MAKEDIRECTORYFLAG_EXCLUSIVE = 1 << 1,
};

struct TV_FileInfo {
  int64_t size;
  TV_FileType type;
  TV_FileSystemType system_type;
  // Seconds since the epoch.
  double last_modified_time;
};

enum TV_URLRequestProperty : int32_t {
  TV_URLREQUESTPROPERTY_URL = 0,                       // string
  TV_URLREQUESTPROPERTY_METHOD = 1,                    // string
  TV_URLREQUESTPROPERTY_FOLLOWREDIRECTS = 4,           // bool
  TV_URLREQUESTPROPERTY_RECORDDOWNLOADPROGRESS = 5,    // bool
  TV_URLREQUESTPROPERTY_ALLOWCROSSORIGINREQUESTS = 8,  // bool
};

enum TV_AudioSampleRate : uint32_t {
  TV_AUDIOSAMPLERATE_NONE = 0,
  TV_AUDIOSAMPLERATE_44100 = 44100,
  TV_AUDIOSAMPLERATE_48000 = 48000,
};

// Bounds of an audio buffer's frame count.
const uint32_t TV_AUDIOMINSAMPLEFRAMECOUNT = 64;
const uint32_t TV_AUDIOMAXSAMPLEFRAMECOUNT = 32768;

// Called on the audio thread for each buffer to fill: interleaved signed
// 16-bit stereo samples, `buffer_size_in_bytes` bytes.
typedef void (*TV_AudioCallback)(void* sample_buffer,
                                 uint32_t buffer_size_in_bytes,
                                 void* user_data);

// As TV_AudioCallback, but answers how many bytes at the start of the buffer
// hold the player's audio; the rest (zeros) stands for audio the player did
// not have ready. A device that plays in real time plays the whole buffer; a
// device that keeps pace with the player (the unpaced WAV file) keeps only
// the audio.
typedef uint32_t (*TV_AudioCountingCallback)(void* sample_buffer,
                                             uint32_t buffer_size_in_bytes,
                                             void* user_data);

#endif  // TV_TYPES_H_
