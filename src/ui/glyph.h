#pragma once

namespace ui {

// Every glyph the program draws, by name. Glyphs::paint draws one in any colour and size;
// IconButton and GlyphView show one.
enum class Glyph {
    // Navigation and the toolkit's own widgets
    Back, Close, Search, Clock, Check, ChevronDown, ChevronRight, Chevron, Image, BrokenImage,
    ZoomIn, ZoomOut, Fit, MoreVert, More, ArrowForward, OpenInNew, Plus, Apps,
    // The shell's navigation tabs and link pages
    ChatsOutline, Chats, StatusOutline, Status, CallsOutline, Calls, MeetingsOutline, Meetings,
    PersonOff, Group,
    // The app lock, the offline banner and the pickers
    Fingerprint, CloudOff, AtSign, CheckCircle, EmptyCircle,
    // Sign-in and onboarding
    ErrorOutline, TimerOff, Lock, Mail, Sms, Smartphone, Eye, EyeOff, Hourglass, RefreshArrow,
    SignOut, Tick, Cross, DropDown,
    // People, calls and meetings
    // Avatar: the placeholder of a member without a photo
    Person, PersonOutline, Avatar, PersonAdd, GroupAdd, Groups, Phone, Videocam, VideoCall, AddCall,
    CallMissed, CallMade, CallReceived, Camera, Event, EventBusy, Presenter, Calendar, Megaphone,
    // Actions on chats and rows
    Folder, StarOutline, Star, Devices, Settings, Bookmark, BookmarkFilled, MutedBell, Cleaning,
    Exit, Delete, Block, Blocked, Pencil, Chat, ChatBubble, Share, Sweep, Forum, Pin, Download,
    Refresh, Error,
    // Messages, the composer and attachments
    Send, Attach, Emoji, Mic, Reply, DoubleCheck, File, FileLines, Description, Film, Movie, Play,
    VideoLibrary, AudioTrack, Medical, MedicalInfo, LocationPin, Location,
};

}  // namespace ui
