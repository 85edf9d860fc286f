/*
 * Holds the wire protocol's schema as one JSON text compiled into the program and hands it out as
 * a read-only view, so no file has to be found or read at run time. Rules are followed from the
 * top down: an entry under frames gives its senders, byte cap and fields, and a field with a ref
 * points by name into types or unions. In a union, the member named by tag picks the variant whose
 * fields then apply. A touch command, for example, goes from commandRequest to the Command union,
 * its touch variant, the Gesture union and, for an ended gesture, the Point type.
 */
#include "RemoteWireProtocol/WireSchemaDocument.hpp"

namespace vesk {

// The view points into a string literal, which lives as long as the program, so callers may keep
// it or slices of it without copying, and calls from several threads share no changing state. Its
// length is counted up to the first zero byte, so a zero byte placed inside the text would cut the
// document short. The compiler sees only characters here: a missing comma or a misspelled ref
// still builds and can show up only once the text is parsed or used at run time.
std::string_view wireSchemaDocument() {
    // The raw literal keeps quotes and backslashes as written and ends at the first closing
    // parenthesis followed by json and a quote, so that sequence must not occur in the text. Some
    // numbers depend on each other and must change together. The 64 items allowed in beats match
    // rundownPageSize: a total of 130 gives pages at 0, 64 and 128, the last with 2 beats. The
    // offset limit 4095 is one below the largest total, 4096. The rundown cap equals
    // maxFrameBytes, 32768. The streamQuality command repeats the ranges of StreamSettings instead
    // of referring to them, so editing one leaves the other unchanged.
    return R"json({
  "_comment": [
    "The operator wire protocol, version 1. This document is the single source of truth for the protocol constants, the frame types, who may send each frame, each frame's byte cap and the schema of every payload; both ends validate every frame against it.",
    "Every object is closed: a member that its field table does not name is refused. New behaviour is negotiated through hello features and minProtocolVersion; changing a field's meaning or bytes needs a new protocolVersion.",
    "Every frame body is canonical JSON: keys sorted by UTF-16 code units and never repeated, no whitespace, no byte-order mark, ECMAScript number text, at most maxNestingDepth nested containers; each body travels behind a big-endian length of lengthPrefixBytes bytes.",
    "Check helloVersions: a hello's minProtocolVersion may not exceed its protocolVersion.",
    "Check rundownPage: a rundown page starts at a multiple of rundownPageSize and holds exactly the beats from its offset up to the next page boundary or the total, each beat id once.",
    "movesBeat: the command moves the beat; its applied receipt carries the resulting BeatPosition, and the phone sends its new state frame before that receipt."
  ],
  "discovery": {
    "authProtocols": [
      "authorizedNearbyV1"
    ],
    "txtAuthProtocolKey": "authProtocol",
    "txtProtocolVersionKey": "protocolVersion"
  },
  "frameTag": "type",
  "frames": {
    "commandReceipt": {
      "fields": {
        "id": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "outcome": {
          "ref": "Outcome",
          "type": "union"
        }
      },
      "from": [
        "phone"
      ],
      "maxBytes": 1024
    },
    "commandRequest": {
      "fields": {
        "command": {
          "ref": "Command",
          "type": "union"
        },
        "cueTiming": {
          "optional": true,
          "ref": "CueTiming",
          "type": "object"
        },
        "id": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "mapsTarget": {
          "optional": true,
          "ref": "MapsTarget",
          "type": "object"
        }
      },
      "from": [
        "controller"
      ],
      "maxBytes": 4096
    },
    "hello": {
      "checks": [
        "helloVersions"
      ],
      "fields": {
        "appVersion": {
          "charset": "text",
          "maxBytes": 32,
          "minBytes": 1,
          "type": "string"
        },
        "deviceId": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "deviceName": {
          "charset": "text",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "features": {
          "items": {
            "charset": "id",
            "maxBytes": 32,
            "minBytes": 1,
            "type": "string"
          },
          "maxItems": 32,
          "sorted": true,
          "type": "array"
        },
        "heldTimelineRevision": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "minProtocolVersion": {
          "max": 2147483647,
          "min": 1,
          "type": "int"
        },
        "platform": {
          "charset": "id",
          "maxBytes": 32,
          "minBytes": 1,
          "type": "string"
        },
        "protocolVersion": {
          "max": 2147483647,
          "min": 1,
          "type": "int"
        },
        "role": {
          "type": "enum",
          "values": [
            "controller",
            "phone"
          ]
        }
      },
      "from": [
        "controller",
        "phone"
      ],
      "maxBytes": 2048
    },
    "ping": {
      "fields": {
        "sentAt": {
          "max": 1000000000,
          "min": 0,
          "optional": true,
          "type": "number"
        }
      },
      "from": [
        "controller"
      ],
      "maxBytes": 128
    },
    "pong": {
      "fields": {
        "receivedAt": {
          "max": 1000000000,
          "min": 0,
          "optional": true,
          "type": "number"
        },
        "repliedAt": {
          "max": 1000000000,
          "min": 0,
          "optional": true,
          "type": "number"
        },
        "sentAt": {
          "max": 1000000000,
          "min": 0,
          "optional": true,
          "type": "number"
        }
      },
      "from": [
        "phone"
      ],
      "maxBytes": 192
    },
    "rundown": {
      "checks": [
        "rundownPage"
      ],
      "fields": {
        "beats": {
          "maxItems": 64,
          "ref": "BeatSummary",
          "type": "array"
        },
        "offset": {
          "max": 4095,
          "min": 0,
          "type": "int"
        },
        "sceneName": {
          "charset": "text",
          "maxBytes": 120,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "timelineRevision": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "total": {
          "max": 4096,
          "min": 0,
          "type": "int"
        }
      },
      "from": [
        "phone"
      ],
      "maxBytes": 32768
    },
    "state": {
      "fields": {
        "actorTapRefusal": {
          "charset": "text",
          "maxBytes": 120,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "batteryLevel": {
          "max": 1,
          "min": 0,
          "optional": true,
          "type": "number"
        },
        "beatCount": {
          "max": 4096,
          "min": 0,
          "optional": true,
          "type": "int"
        },
        "beatIndex": {
          "max": 4095,
          "min": -1,
          "type": "int"
        },
        "brightness": {
          "max": 1,
          "min": 0,
          "type": "number"
        },
        "colorGrading": {
          "ref": "ColorGrading",
          "type": "object"
        },
        "currentBeatId": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "deviceName": {
          "charset": "text",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "hasAdvancedFromSceneStart": {
          "optional": true,
          "type": "bool"
        },
        "heldDecline": {
          "optional": true,
          "ref": "HeldDecline",
          "type": "object"
        },
        "inRemoteMode": {
          "optional": true,
          "type": "bool"
        },
        "interruptedRingNotice": {
          "charset": "text",
          "maxBytes": 120,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "isBlackOverlay": {
          "type": "bool"
        },
        "isBlackScreen": {
          "type": "bool"
        },
        "isCharging": {
          "optional": true,
          "type": "bool"
        },
        "isMuted": {
          "type": "bool"
        },
        "isVFXMode": {
          "type": "bool"
        },
        "keyboardClicks": {
          "optional": true,
          "type": "bool"
        },
        "maps": {
          "optional": true,
          "ref": "MapsTelemetry",
          "type": "object"
        },
        "nextBeatId": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "recordFrameRate": {
          "max": 30,
          "min": 23.976,
          "optional": true,
          "type": "number"
        },
        "sceneName": {
          "charset": "text",
          "maxBytes": 120,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "stateSeq": {
          "max": 9007199254740991,
          "min": 0,
          "type": "int"
        },
        "step": {
          "max": 9007199254740991,
          "min": 0,
          "optional": true,
          "type": "int"
        },
        "streamSettings": {
          "optional": true,
          "ref": "StreamSettings",
          "type": "object"
        },
        "surface": {
          "charset": "id",
          "maxBytes": 40,
          "minBytes": 1,
          "type": "string"
        },
        "takeID": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "takeState": {
          "optional": true,
          "type": "enum",
          "values": [
            "idle",
            "starting",
            "recording",
            "finishing",
            "sheetOpen"
          ]
        },
        "textSizePercent": {
          "max": 200,
          "min": 100,
          "optional": true,
          "type": "int"
        },
        "timelineRevision": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "vfxMarks": {
          "optional": true,
          "ref": "VFXMarksTelemetry",
          "type": "object"
        },
        "vfxSettings": {
          "optional": true,
          "ref": "VFXSettings",
          "type": "object"
        }
      },
      "from": [
        "phone"
      ],
      "maxBytes": 8192
    }
  },
  "lengthPrefixBytes": 4,
  "maxFrameBytes": 32768,
  "maxNestingDepth": 8,
  "minProtocolVersion": 1,
  "protocolVersion": 1,
  "roles": [
    "controller",
    "phone"
  ],
  "rundownPageSize": 64,
  "types": {
    "BeatPosition": {
      "fields": {
        "currentBeatId": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "didSkip": {
          "optional": true,
          "type": "bool"
        },
        "nextBeatId": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "step": {
          "max": 9007199254740991,
          "min": 0,
          "type": "int"
        },
        "timelineRevision": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        }
      }
    },
    "BeatSummary": {
      "fields": {
        "cueLabel": {
          "charset": "text",
          "maxBytes": 120,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "id": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "isDisabled": {
          "type": "bool"
        },
        "title": {
          "charset": "text",
          "maxBytes": 120,
          "minBytes": 1,
          "optional": true,
          "type": "string"
        },
        "type": {
          "charset": "id",
          "maxBytes": 40,
          "minBytes": 1,
          "type": "string"
        }
      }
    },
    "ColorGrading": {
      "fields": {
        "brightness": {
          "max": 1,
          "min": -1,
          "type": "number"
        },
        "contrast": {
          "max": 1,
          "min": -1,
          "type": "number"
        },
        "gamma": {
          "max": 2,
          "min": 0.5,
          "type": "number"
        },
        "hueRotation": {
          "max": 180,
          "min": -180,
          "type": "number"
        },
        "saturation": {
          "max": 1,
          "min": -1,
          "type": "number"
        },
        "temperature": {
          "max": 1,
          "min": -1,
          "type": "number"
        },
        "whitePoint": {
          "max": 1,
          "min": 0,
          "type": "number"
        }
      }
    },
    "ColorRGBA": {
      "fields": {
        "a": {
          "max": 1,
          "min": 0,
          "type": "number"
        },
        "b": {
          "max": 1,
          "min": 0,
          "type": "number"
        },
        "g": {
          "max": 1,
          "min": 0,
          "type": "number"
        },
        "r": {
          "max": 1,
          "min": 0,
          "type": "number"
        }
      }
    },
    "CueTiming": {
      "fields": {
        "phoneOffset": {
          "max": 1000000000,
          "min": -1000000000,
          "type": "number"
        },
        "pressedAt": {
          "max": 1000000000,
          "min": 0,
          "type": "number"
        },
        "uncertainty": {
          "max": 60,
          "min": 0,
          "type": "number"
        }
      }
    },
    "Decline": {
      "fields": {
        "code": {
          "type": "enum",
          "values": [
            "requirementUnmet",
            "unreachable"
          ]
        },
        "detail": {
          "charset": "text",
          "maxBytes": 200,
          "minBytes": 1,
          "type": "string"
        }
      }
    },
    "HeldDecline": {
      "fields": {
        "beatId": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        },
        "beatIndex": {
          "max": 4095,
          "min": 0,
          "type": "int"
        },
        "reason": {
          "ref": "Decline",
          "type": "object"
        }
      }
    },
    "KeyboardEvent": {
      "fields": {
        "isKeyDown": {
          "type": "bool"
        },
        "key": {
          "charset": "text",
          "maxBytes": 32,
          "minBytes": 1,
          "type": "string"
        },
        "modifiers": {
          "max": 15,
          "min": 0,
          "type": "int"
        }
      }
    },
    "MapsTarget": {
      "fields": {
        "step": {
          "max": 9007199254740991,
          "min": 0,
          "type": "int"
        },
        "timelineRevision": {
          "charset": "id",
          "maxBytes": 64,
          "minBytes": 1,
          "type": "string"
        }
      }
    },
    "MapsTelemetry": {
      "fields": {
        "isPaused": {
          "type": "bool"
        },
        "progress": {
          "max": 1,
          "min": 0,
          "type": "number"
        },
        "speed": {
          "max": 16,
          "min": 0.1,
          "optional": true,
          "type": "number"
        }
      }
    },
    "Point": {
      "fields": {
        "x": {
          "max": 1,
          "min": 0,
          "type": "number"
        },
        "y": {
          "max": 1,
          "min": 0,
          "type": "number"
        }
      }
    },
    "Rejection": {
      "fields": {
        "code": {
          "type": "enum",
          "values": [
            "unauthorized",
            "busy",
            "noScene",
            "nothingToControl",
            "invalidArgument",
            "unsupported",
            "staleTarget",
            "failed"
          ]
        },
        "detail": {
          "charset": "text",
          "maxBytes": 200,
          "minBytes": 1,
          "type": "string"
        }
      }
    },
    "StreamSettings": {
      "fields": {
        "fps": {
          "max": 60,
          "min": 1,
          "type": "int"
        },
        "quality": {
          "max": 100,
          "min": 1,
          "type": "int"
        },
        "width": {
          "max": 3840,
          "min": 160,
          "type": "int"
        }
      }
    },
    "VFXMarksTelemetry": {
      "fields": {
        "cursor": {
          "max": 1024,
          "min": 0,
          "type": "int"
        },
        "isSceneOwned": {
          "type": "bool"
        },
        "markCount": {
          "max": 1024,
          "min": 0,
          "type": "int"
        }
      }
    },
    "VFXSettings": {
      "fields": {
        "backgroundColor": {
          "ref": "ColorRGBA",
          "type": "object"
        },
        "backgroundPreset": {
          "type": "enum",
          "values": [
            "green",
            "gray",
            "blue",
            "white",
            "warmWhite",
            "brown"
          ]
        },
        "markerColor": {
          "ref": "ColorRGBA",
          "type": "object"
        },
        "markerShape": {
          "type": "enum",
          "values": [
            "circle",
            "plus",
            "square"
          ]
        },
        "markerSize": {
          "max": 200,
          "min": 20,
          "type": "number"
        },
        "markersEnabled": {
          "type": "bool"
        },
        "proximityEnabled": {
          "type": "bool"
        }
      }
    }
  },
  "unions": {
    "Command": {
      "tag": "kind",
      "variants": {
        "adjustTextScale": {
          "fields": {
            "delta": {
              "max": 4,
              "min": -4,
              "type": "int"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "blackScreen": {
          "fields": {
            "enabled": {
              "type": "bool"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "finishTake": {
          "fields": {
            "takeID": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "go": {
          "fields": {
            "expectedBeatId": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            },
            "expectedStep": {
              "max": 9007199254740991,
              "min": 0,
              "type": "int"
            },
            "timelineRevision": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": true,
          "outcomes": [
            "applied",
            "rejected",
            "declined"
          ]
        },
        "jump": {
          "fields": {
            "expectedBeatId": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            },
            "expectedStep": {
              "max": 9007199254740991,
              "min": 0,
              "type": "int"
            },
            "timelineRevision": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": true,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "keyboard": {
          "fields": {
            "event": {
              "ref": "KeyboardEvent",
              "type": "object"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "mapsPause": {
          "fields": {},
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "mapsResume": {
          "fields": {},
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "mapsSeek": {
          "fields": {
            "progress": {
              "max": 1,
              "min": 0,
              "type": "number"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "mapsSpeed": {
          "fields": {
            "multiplier": {
              "max": 16,
              "min": 0.1,
              "type": "number"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "recordTake": {
          "fields": {
            "timelineRevision": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "reset": {
          "fields": {
            "timelineRevision": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": true,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "resync": {
          "fields": {},
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setBrightness": {
          "fields": {
            "level": {
              "max": 1,
              "min": 0,
              "type": "number"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setColorGrading": {
          "fields": {
            "grading": {
              "ref": "ColorGrading",
              "type": "object"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setControlled": {
          "fields": {
            "controlled": {
              "type": "bool"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setDisplayName": {
          "fields": {
            "name": {
              "charset": "text",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setKeyboardClicks": {
          "fields": {
            "enabled": {
              "type": "bool"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setMute": {
          "fields": {
            "muted": {
              "type": "bool"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setRecordFrameRate": {
          "fields": {
            "frameRate": {
              "max": 30,
              "min": 23.976,
              "type": "number"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setVFXMode": {
          "fields": {
            "enabled": {
              "type": "bool"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "setVFXSettings": {
          "fields": {
            "settings": {
              "ref": "VFXSettings",
              "type": "object"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "skip": {
          "fields": {
            "expectedBeatId": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            },
            "expectedStep": {
              "max": 9007199254740991,
              "min": 0,
              "type": "int"
            },
            "timelineRevision": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": true,
          "outcomes": [
            "applied",
            "rejected",
            "declined"
          ]
        },
        "stepBack": {
          "fields": {
            "expectedBeatId": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            },
            "expectedStep": {
              "max": 9007199254740991,
              "min": 0,
              "type": "int"
            },
            "timelineRevision": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            }
          },
          "movesBeat": true,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "streamQuality": {
          "fields": {
            "fps": {
              "max": 60,
              "min": 1,
              "type": "int"
            },
            "quality": {
              "max": 100,
              "min": 1,
              "type": "int"
            },
            "width": {
              "max": 3840,
              "min": 160,
              "type": "int"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "streamStart": {
          "fields": {},
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "streamStop": {
          "fields": {},
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        },
        "touch": {
          "fields": {
            "gesture": {
              "ref": "Gesture",
              "type": "union"
            }
          },
          "movesBeat": false,
          "outcomes": [
            "applied",
            "rejected"
          ]
        }
      }
    },
    "Gesture": {
      "tag": "phase",
      "variants": {
        "cancelled": {
          "fields": {}
        },
        "ended": {
          "fields": {
            "end": {
              "ref": "Point",
              "type": "object"
            },
            "start": {
              "ref": "Point",
              "type": "object"
            }
          }
        }
      }
    },
    "Outcome": {
      "tag": "kind",
      "variants": {
        "applied": {
          "fields": {
            "position": {
              "optional": true,
              "ref": "BeatPosition",
              "type": "object"
            }
          }
        },
        "declined": {
          "fields": {
            "beatId": {
              "charset": "id",
              "maxBytes": 64,
              "minBytes": 1,
              "type": "string"
            },
            "reason": {
              "ref": "Decline",
              "type": "object"
            }
          }
        },
        "rejected": {
          "fields": {
            "reason": {
              "ref": "Rejection",
              "type": "object"
            }
          }
        }
      }
    }
  }
}
)json";
}

}  // namespace vesk
