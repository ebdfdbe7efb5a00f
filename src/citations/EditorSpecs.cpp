/*
 * Holds, for each CSL item type, the rows an editor offers: fields, creators and any dates beyond
 * the common ones, each pairing a key with a label. The tables are compile-time constants in
 * blocks numbered from 0 to 34, and kSpecs gathers them in that same order. editorSpecs uses the
 * numeric value of the type as the index, so the enumerators, the blocks and the rows of kSpecs
 * have to stay in step. Labels change from type to type while the keys stay the same, so one key
 * can appear under many names. The last member of a field row is true for "abstract" and for the
 * "note" of a document, and false elsewhere.
 */
#include "citations/EditorSpecs.h"

#include <array>

namespace vesk {

namespace {

using L = QLatin1String;

// 0 articleJournal
constexpr CSLFieldSpec kArticleJournalFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Journal"), false},
    {L("volume"), L("Volume"), false},
    {L("issue"), L("Issue"), false},
    {L("page"), L("Pages"), false},
    {L("DOI"), L("DOI"), false},
    {L("ISSN"), L("ISSN"), false},
    {L("journalAbbreviation"), L("Abbrev."), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
};
// Creator keys are written with hyphens where they have several words, as in "container-author",
// while field keys are in camel case, as in "containerTitle". The three roles here are the ones
// parseCrossRefWork fills.
constexpr CSLCreatorSpec kArticleJournalCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
    {L("translator"), L("Translator")},
};

// 1 book
constexpr CSLFieldSpec kBookFields[] = {
    {L("title"), L("Title"), false},
    {L("collectionTitle"), L("Series"), false},
    {L("collectionNumber"), L("Series No."), false},
    {L("volume"), L("Volume"), false},
    {L("numberOfVolumes"), L("# Volumes"), false},
    {L("edition"), L("Edition"), false},
    {L("publisher"), L("Publisher"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("ISBN"), L("ISBN"), false},
    {L("numberOfPages"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
};
// The only table with "collection-editor"; its label "Series Editor" matches "Series" for
// collectionTitle above. Note that "Pages" stands for numberOfPages here but for page in the
// journal table, so a label does not identify a field.
constexpr CSLCreatorSpec kBookCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
    {L("translator"), L("Translator")},
    {L("collection-editor"), L("Series Editor")},
};

// 2 chapter
constexpr CSLFieldSpec kChapterFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Book Title"), false},
    {L("collectionTitle"), L("Series"), false},
    {L("volume"), L("Volume"), false},
    {L("edition"), L("Edition"), false},
    {L("page"), L("Pages"), false},
    {L("chapterNumber"), L("Chapter"), false},
    {L("publisher"), L("Publisher"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("ISBN"), L("ISBN"), false},
    {L("abstract"), L("Abstract"), true},
};
// "container-author" is the author of the book that containerTitle names, and "author" that of the
// chapter alone. In the same way page and chapterNumber place the chapter inside the book.
constexpr CSLCreatorSpec kChapterCreators[] = {
    {L("author"), L("Author")},
    {L("container-author"), L("Book Author")},
    {L("editor"), L("Editor")},
    {L("translator"), L("Translator")},
};

// 3 paperConference
constexpr CSLFieldSpec kPaperConferenceFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Proceedings"), false},
    {L("eventTitle"), L("Conference"), false},
    {L("eventPlace"), L("Place"), false},
    {L("volume"), L("Volume"), false},
    {L("page"), L("Pages"), false},
    {L("publisher"), L("Publisher"), false},
    {L("DOI"), L("DOI"), false},
    {L("abstract"), L("Abstract"), true},
};
// The title above is that of the paper; the proceedings are in containerTitle and the meeting
// itself in eventTitle, so the three must not be merged.
constexpr CSLCreatorSpec kPaperConferenceCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
};
// Only three types have a date table; the others pass {} as the third member of their row in
// kSpecs. The issued date is in none of them.
constexpr CSLDateSpec kPaperConferenceDates[] = {
    {L("eventDate"), L("Event Date")},
};

// 4 thesis
constexpr CSLFieldSpec kThesisFields[] = {
    {L("title"), L("Title"), false},
    {L("genre"), L("Thesis Type"), false},
    {L("publisher"), L("University"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("numberOfPages"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
};
// The fields above relabel general keys: the university is stored under "publisher" and the kind
// of thesis under "genre". There is no key of its own for either.
constexpr CSLCreatorSpec kThesisCreators[] = {
    {L("author"), L("Author")},
};

// 5 report
constexpr CSLFieldSpec kReportFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Report No."), false},
    {L("genre"), L("Report Type"), false},
    {L("collectionTitle"), L("Series"), false},
    {L("publisher"), L("Institution"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("numberOfPages"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// As with the thesis, "publisher" holds the issuing body, here labelled "Institution", and "genre"
// the type of report. The report number goes under the general key "number".
constexpr CSLCreatorSpec kReportCreators[] = {
    {L("author"), L("Author")},
};

// 6 webpage
constexpr CSLFieldSpec kWebpageFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Website Title"), false},
    {L("URL"), L("URL"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
};
// "title" is the single page and "containerTitle" the site it belongs to.
constexpr CSLCreatorSpec kWebpageCreators[] = {
    {L("author"), L("Author")},
};

// 7 articleNewspaper
constexpr CSLFieldSpec kArticleNewspaperFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Newspaper"), false},
    {L("section"), L("Section"), false},
    {L("page"), L("Pages"), false},
    {L("edition"), L("Edition"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
};
// Newspapers are placed by section and edition, so the fields above have neither volume nor issue,
// unlike the magazine table that follows.
constexpr CSLCreatorSpec kArticleNewspaperCreators[] = {
    {L("author"), L("Author")},
};

// 8 articleMagazine
constexpr CSLFieldSpec kArticleMagazineFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Magazine"), false},
    {L("volume"), L("Volume"), false},
    {L("issue"), L("Issue"), false},
    {L("page"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
};
// Volume, issue and page are shared with the journal table, but DOI, ISSN and journalAbbreviation
// are left out and URL is added.
constexpr CSLCreatorSpec kArticleMagazineCreators[] = {
    {L("author"), L("Author")},
};

// 9 patent
constexpr CSLFieldSpec kPatentFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Patent No."), false},
    {L("authority"), L("Issuing Authority"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// Inventors are stored under "author"; only the label differs. Code that looks for an "inventor"
// key finds nothing.
constexpr CSLCreatorSpec kPatentCreators[] = {
    {L("author"), L("Inventor")},
};

// 10 motionPicture
constexpr CSLFieldSpec kMotionPictureFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Series"), false},
    {L("medium"), L("Format"), false},
    {L("publisher"), L("Distributor"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "Producer" is the label of the "author" key here, whereas the song table has a real "producer"
// key. The same word on screen therefore leads to different stored roles, depending on the type.
constexpr CSLCreatorSpec kMotionPictureCreators[] = {
    {L("director"), L("Director")},
    {L("author"), L("Producer")},
    {L("script-writer"), L("Scriptwriter")},
    {L("performer"), L("Cast")},
};

// 11 document
constexpr CSLFieldSpec kDocumentFields[] = {
    {L("title"), L("Title"), false},
    {L("publisher"), L("Publisher"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
    {L("note"), L("Note"), true},
};
// cslTypeForCrossRefType answers "document" for each work type it does not list. This is also the
// only type whose fields include "note", the field where parseCrossRefWork puts funders and
// subjects.
constexpr CSLCreatorSpec kDocumentCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
};

// 12 article
constexpr CSLFieldSpec kArticleFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Repository"), false},
    {L("DOI"), L("DOI"), false},
    {L("number"), L("Article No."), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
};
// "posted-content" from CrossRef becomes "article", the CSL type of this block. The repository is
// kept in containerTitle, not in publisher as the dataset table has it.
constexpr CSLCreatorSpec kArticleCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
};
// "submitted" is offered for this type alone; it reaches the editor through the third member of
// row 12 in kSpecs.
constexpr CSLDateSpec kArticleDates[] = {
    {L("submitted"), L("Submitted")},
};

// 13 software
constexpr CSLFieldSpec kSoftwareFields[] = {
    {L("title"), L("Title"), false},
    {L("version"), L("Version"), false},
    {L("genre"), L("System"), false},
    {L("publisher"), L("Company"), false},
    {L("URL"), L("URL"), false},
    {L("abstract"), L("Abstract"), true},
};
// Three general keys take special labels in this block: "genre" is shown as "System", "publisher"
// as "Company" and "author" as "Programmer".
constexpr CSLCreatorSpec kSoftwareCreators[] = {
    {L("author"), L("Programmer")},
};

// 14 graphic
constexpr CSLFieldSpec kGraphicFields[] = {
    {L("title"), L("Title"), false},
    {L("medium"), L("Medium"), false},
    {L("dimensions"), L("Dimensions"), false},
    {L("archive"), L("Archive"), false},
    {L("archiveLocation"), L("Location"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// The fields above are the only ones with dimensions, archive and archiveLocation. The manuscript
// table also names an archive, but keeps it under "publisher".
constexpr CSLCreatorSpec kGraphicCreators[] = {
    {L("author"), L("Artist")},
};

// 15 speech
constexpr CSLFieldSpec kSpeechFields[] = {
    {L("title"), L("Title"), false},
    {L("genre"), L("Presentation Type"), false},
    {L("eventTitle"), L("Conference/Meeting"), false},
    {L("eventPlace"), L("Place"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
};
// The speaker is stored as "author", and the meeting under the same eventTitle and eventPlace keys
// that a conference paper uses.
constexpr CSLCreatorSpec kSpeechCreators[] = {
    {L("author"), L("Presenter")},
};
// Holds the same row as kPaperConferenceDates, but as a table of its own, so a change to one does
// not reach the other.
constexpr CSLDateSpec kSpeechDates[] = {
    {L("eventDate"), L("Event Date")},
};

// 16 interview
constexpr CSLFieldSpec kInterviewFields[] = {
    {L("title"), L("Title"), false},
    {L("medium"), L("Medium"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "author" is the person who answers and "interviewer" the one who asks. Exchanging the two labels
// would leave stored items showing the roles the wrong way round.
constexpr CSLCreatorSpec kInterviewCreators[] = {
    {L("author"), L("Interviewee")},
    {L("interviewer"), L("Interviewer")},
};

// 17 personalCommunication
constexpr CSLFieldSpec kPersonalCommunicationFields[] = {
    {L("title"), L("Title"), false},
    {L("genre"), L("Type"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
};
// "recipient" occurs in no other table. The kind of message, labelled just "Type", goes under
// "genre".
constexpr CSLCreatorSpec kPersonalCommunicationCreators[] = {
    {L("author"), L("Author")},
    {L("recipient"), L("Recipient")},
};

// 18 manuscript
constexpr CSLFieldSpec kManuscriptFields[] = {
    {L("title"), L("Title"), false},
    {L("genre"), L("Manuscript Type"), false},
    {L("publisher"), L("Library/Archive"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("numberOfPages"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
    {L("URL"), L("URL"), false},
};
// The holding library or archive is stored as "publisher", so it shares its key with the publisher
// of a book. Translators are offered here, editors are not.
constexpr CSLCreatorSpec kManuscriptCreators[] = {
    {L("author"), L("Author")},
    {L("translator"), L("Translator")},
};

// 19 map
constexpr CSLFieldSpec kMapFields[] = {
    {L("title"), L("Title"), false},
    {L("genre"), L("Map Type"), false},
    {L("scale"), L("Scale"), false},
    {L("edition"), L("Edition"), false},
    {L("publisher"), L("Publisher"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "scale" is a field of this type alone. The maker of the map is again an "author" under another
// label.
constexpr CSLCreatorSpec kMapCreators[] = {
    {L("author"), L("Cartographer")},
};

// 20 legislation
constexpr CSLFieldSpec kLegislationFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Statute No."), false},
    {L("section"), L("Section"), false},
    {L("volume"), L("Code"), false},
    {L("page"), L("Pages"), false},
    {L("authority"), L("Authority"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "volume" is labelled "Code" here, and in the bill and regulation tables too, so the name of a
// code of law sits in the key that holds a volume number for a journal.
constexpr CSLCreatorSpec kLegislationCreators[] = {
    {L("author"), L("Author")},
};

// 21 bill
constexpr CSLFieldSpec kBillFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Bill No."), false},
    {L("section"), L("Section"), false},
    {L("volume"), L("Code"), false},
    {L("page"), L("Pages"), false},
    {L("authority"), L("Authority"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// The fields above have the same keys in the same order as legislation; only the label of "number"
// differs, "Bill No." instead of "Statute No.". The creator is still "author", shown as "Sponsor".
constexpr CSLCreatorSpec kBillCreators[] = {
    {L("author"), L("Sponsor")},
};

// 22 legalCase
constexpr CSLFieldSpec kLegalCaseFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Docket No."), false},
    {L("volume"), L("Reporter Volume"), false},
    {L("containerTitle"), L("Reporter"), false},
    {L("page"), L("First Page"), false},
    {L("authority"), L("Court"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// The reporter is the container: its name is in containerTitle, its volume in "volume" and the
// place where the case starts in "page", hence "First Page". The court goes under "authority".
constexpr CSLCreatorSpec kLegalCaseCreators[] = {
    {L("author"), L("Author")},
};

// 23 hearing
constexpr CSLFieldSpec kHearingFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Document No."), false},
    {L("section"), L("Section"), false},
    {L("publisher"), L("Publisher"), false},
    {L("page"), L("Pages"), false},
    {L("authority"), L("Committee"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "authority" holds the committee here, the court in the legal case table and the issuing body in
// the standard table.
constexpr CSLCreatorSpec kHearingCreators[] = {
    {L("author"), L("Author")},
};

// 24 entryEncyclopedia
constexpr CSLFieldSpec kEntryEncyclopediaFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Encyclopedia"), false},
    {L("volume"), L("Volume"), false},
    {L("edition"), L("Edition"), false},
    {L("page"), L("Pages"), false},
    {L("publisher"), L("Publisher"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("ISBN"), L("ISBN"), false},
    {L("abstract"), L("Abstract"), true},
};
// A CrossRef "reference-entry" is mapped to "entry-encyclopedia", so it takes this type and never
// the dictionary one below.
constexpr CSLCreatorSpec kEntryEncyclopediaCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
};

// 25 entryDictionary
constexpr CSLFieldSpec kEntryDictionaryFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Dictionary"), false},
    {L("volume"), L("Volume"), false},
    {L("edition"), L("Edition"), false},
    {L("page"), L("Pages"), false},
    {L("publisher"), L("Publisher"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("ISBN"), L("ISBN"), false},
    {L("abstract"), L("Abstract"), true},
};
// Apart from the label of containerTitle, this block repeats the encyclopedia one row for row.
// Nothing ties the two together, so a change meant for both has to be made twice.
constexpr CSLCreatorSpec kEntryDictionaryCreators[] = {
    {L("author"), L("Author")},
    {L("editor"), L("Editor")},
};

// 26 postWeblog
constexpr CSLFieldSpec kPostWeblogFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Blog Title"), false},
    {L("URL"), L("URL"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
};
// Has the same five field keys as the webpage table, in the same order; only the label of
// containerTitle is different.
constexpr CSLCreatorSpec kPostWeblogCreators[] = {
    {L("author"), L("Author")},
};

// 27 post
constexpr CSLFieldSpec kPostFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Forum Title"), false},
    {L("URL"), L("URL"), false},
    {L("abstract"), L("Abstract"), true},
    {L("language"), L("Language"), false},
};
// The third block with the webpage keys. Here containerTitle is the forum and "title" the single
// post.
constexpr CSLCreatorSpec kPostCreators[] = {
    {L("author"), L("Author")},
};

// 28 broadcast
constexpr CSLFieldSpec kBroadcastFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Program"), false},
    {L("number"), L("Episode No."), false},
    {L("medium"), L("Format"), false},
    {L("publisher"), L("Network"), false},
    {L("publisherPlace"), L("Place"), false},
    {L("abstract"), L("Abstract"), true},
};
// As for films, the "author" key is shown as "Producer". "guest" is found only in this table, and
// the episode number is held in "number".
constexpr CSLCreatorSpec kBroadcastCreators[] = {
    {L("director"), L("Director")},
    {L("author"), L("Producer")},
    {L("guest"), L("Guest")},
};

// 29 song
constexpr CSLFieldSpec kSongFields[] = {
    {L("title"), L("Title"), false},
    {L("containerTitle"), L("Album"), false},
    {L("medium"), L("Format"), false},
    {L("publisher"), L("Label"), false},
    {L("volume"), L("Volume"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "author" is shown as "Performer", although a separate "performer" key exists and is used for the
// cast of a film. Producers have their own key here, so they do not fall under "author".
constexpr CSLCreatorSpec kSongCreators[] = {
    {L("author"), L("Performer")},
    {L("composer"), L("Composer")},
    {L("producer"), L("Producer")},
};

// 30 dataset
constexpr CSLFieldSpec kDatasetFields[] = {
    {L("title"), L("Title"), false},
    {L("version"), L("Version"), false},
    {L("number"), L("Dataset No."), false},
    {L("publisher"), L("Repository"), false},
    {L("DOI"), L("DOI"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// The repository is the "publisher" of a dataset, while the article table shows containerTitle
// under that same label.
constexpr CSLCreatorSpec kDatasetCreators[] = {
    {L("author"), L("Author")},
};

// 31 standard
constexpr CSLFieldSpec kStandardFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Standard No."), false},
    {L("authority"), L("Issuing Body"), false},
    {L("publisher"), L("Publisher"), false},
    {L("edition"), L("Edition"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// The body that issues the standard and the house that publishes it are separate fields,
// "authority" and "publisher", as they may differ.
constexpr CSLCreatorSpec kStandardCreators[] = {
    {L("author"), L("Author")},
};

// 32 review
constexpr CSLFieldSpec kReviewFields[] = {
    {L("title"), L("Title"), false},
    {L("reviewedTitle"), L("Reviewed Work"), false},
    {L("containerTitle"), L("Publication"), false},
    {L("volume"), L("Volume"), false},
    {L("issue"), L("Issue"), false},
    {L("page"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// "title" and "author" describe the review itself; the work under review has its own keys,
// "reviewedTitle" and "reviewed-author", which no other type offers.
constexpr CSLCreatorSpec kReviewCreators[] = {
    {L("author"), L("Reviewer")},
    {L("reviewed-author"), L("Reviewed Author")},
};

// 33 regulation
constexpr CSLFieldSpec kRegulationFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Regulation No."), false},
    {L("authority"), L("Authority"), false},
    {L("volume"), L("Code"), false},
    {L("page"), L("Pages"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// Close to the legislation fields, but without a section and with the authority placed before the
// code.
constexpr CSLCreatorSpec kRegulationCreators[] = {
    {L("author"), L("Author")},
};

// 34 treaty
constexpr CSLFieldSpec kTreatyFields[] = {
    {L("title"), L("Title"), false},
    {L("number"), L("Treaty No."), false},
    {L("volume"), L("Volume"), false},
    {L("page"), L("Pages"), false},
    {L("publisher"), L("Publisher"), false},
    {L("abstract"), L("Abstract"), true},
    {L("URL"), L("URL"), false},
};
// The last block, number 34, which makes the 35 rows of kSpecs. A row too many there does not
// compile, but a missing one does: std::array fills the end with an empty entry, and the types
// after the gap get their neighbour's rows.
constexpr CSLCreatorSpec kTreatyCreators[] = {
    {L("author"), L("Author")},
};

// Indexed by the position of the type in allCSLItemTypes().
constexpr std::array<EditorSpecs, 35> kSpecs = {{
    {kArticleJournalFields, kArticleJournalCreators, {}},
    {kBookFields, kBookCreators, {}},
    {kChapterFields, kChapterCreators, {}},
    {kPaperConferenceFields, kPaperConferenceCreators, kPaperConferenceDates},
    {kThesisFields, kThesisCreators, {}},
    {kReportFields, kReportCreators, {}},
    {kWebpageFields, kWebpageCreators, {}},
    {kArticleNewspaperFields, kArticleNewspaperCreators, {}},
    {kArticleMagazineFields, kArticleMagazineCreators, {}},
    {kPatentFields, kPatentCreators, {}},
    {kMotionPictureFields, kMotionPictureCreators, {}},
    {kDocumentFields, kDocumentCreators, {}},
    {kArticleFields, kArticleCreators, kArticleDates},
    {kSoftwareFields, kSoftwareCreators, {}},
    {kGraphicFields, kGraphicCreators, {}},
    {kSpeechFields, kSpeechCreators, kSpeechDates},
    {kInterviewFields, kInterviewCreators, {}},
    {kPersonalCommunicationFields, kPersonalCommunicationCreators, {}},
    {kManuscriptFields, kManuscriptCreators, {}},
    {kMapFields, kMapCreators, {}},
    {kLegislationFields, kLegislationCreators, {}},
    {kBillFields, kBillCreators, {}},
    {kLegalCaseFields, kLegalCaseCreators, {}},
    {kHearingFields, kHearingCreators, {}},
    {kEntryEncyclopediaFields, kEntryEncyclopediaCreators, {}},
    {kEntryDictionaryFields, kEntryDictionaryCreators, {}},
    {kPostWeblogFields, kPostWeblogCreators, {}},
    {kPostFields, kPostCreators, {}},
    {kBroadcastFields, kBroadcastCreators, {}},
    {kSongFields, kSongCreators, {}},
    {kDatasetFields, kDatasetCreators, {}},
    {kStandardFields, kStandardCreators, {}},
    {kReviewFields, kReviewCreators, {}},
    {kRegulationFields, kRegulationCreators, {}},
    {kTreatyFields, kTreatyCreators, {}},
}};

} // namespace

// The result refers to constants that live as long as the program, so a caller may keep it. A type
// whose enumerator has the value 9 gets the patent row, with "author" shown as "Inventor".
EditorSpecs editorSpecs(CSLItemType type)
{
    // operator[] does not check the index, so the value of the type must lie from 0 to 34. A new
    // type needs its block, its row at the matching position and a larger array size together.
    return kSpecs[static_cast<std::size_t>(type)];
}

} // namespace vesk
