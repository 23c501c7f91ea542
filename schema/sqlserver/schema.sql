-- Headquarters database (SQL Server). The service expects these tables and
-- never creates them here.
-- Load with:  sqlcmd -S HOST -d ZHQ -U KBHX -i schema.sql

-- Stores; CompNo names the store's own database on the same server.
CREATE TABLE Store (
  StoreID   nvarchar (12) PRIMARY KEY,
  StoreName nvarchar (40),
  CompNo    nvarchar (30),
  Addr      nvarchar (60),
  TEL       nvarchar (15),
  FileDate  datetime,
  UpdDate   datetime
);

-- The store board: a store's own time ("HH:MM") by which its order is
-- expected, instead of the OrderDueTime setting; optional (without this
-- table, or with an empty time, the setting counts).
CREATE TABLE StoreDueTime (
  StoreID      nvarchar (12) PRIMARY KEY,
  OrderDueTime nvarchar (5)
);

-- Code table: factories (CodeType 'Factory', Dscp = the store the factory
-- serves), ship terms ('SHIPTERM'), and other code lists.
CREATE TABLE xxCode (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  CodeType nvarchar (20) NOT NULL,
  Code     nvarchar (20) NOT NULL,
  Dscp     nvarchar (60),
  SortNo   int,
  FileDate datetime,
  UpdDate  datetime,
  UNIQUE (CodeType, Code)
);

-- Named parameters (for example LastFileDate).
CREATE TABLE xxPARAM (
  ParamID    nvarchar (40) PRIMARY KEY,
  ParamValue nvarchar (255),
  FileDate   datetime,
  UpdDate    datetime
);

-- Application log, only ever appended to.
CREATE TABLE xxAPLOG (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  UserID   nvarchar (20),
  LoginWS  nvarchar (60),
  ProgID   nvarchar (60),
  ActionID nvarchar (60),
  LogMsg   nvarchar (1000),
  Remark   nvarchar (255),
  FileDate datetime
);
CREATE INDEX xxAPLOG_Idx_FileDate ON xxAPLOG (FileDate);
CREATE INDEX xxAPLOG_Idx_UserID ON xxAPLOG (UserID, ProgID);
-- The store board: the rows of the files handled on a day, and the daily-data status
-- rows of a business date (ProgID holds the date).
CREATE INDEX xxAPLOG_Idx_Action ON xxAPLOG (ActionID, FileDate);
CREATE INDEX xxAPLOG_Idx_ProgID ON xxAPLOG (ProgID, ActionID);

-- The lease of an incoming directory: the service holding it proves it is
-- alive every second (Beat, UTC); a standby ends a holder silent for too long.
CREATE TABLE TovrakLease (
  LeaseKey  bigint NOT NULL PRIMARY KEY,
  OrderDir  nvarchar (255),
  Holder    nvarchar (120) NOT NULL,
  SessionID int NOT NULL,
  Beat      datetime NOT NULL
);

-- The daily transfer into ORDERSUM, per day: owed from its POTime minute
-- (whichever service saw it), done when a transfer of it committed. Every
-- service on this headquarters reads it, so a day is transferred once.
CREATE TABLE TovrakTransfer (
  OPDate    date NOT NULL PRIMARY KEY,
  Status    nvarchar (10) NOT NULL,
  Holder    nvarchar (120) NOT NULL,
  Stamp     datetime NOT NULL,
  SumRows   int NULL,
  SumPieces numeric (18, 4) NULL,
  LastError nvarchar (1000) NULL
);

-- Orders: header and items (the same layout the service creates in a
-- store's database when it is missing there).
CREATE TABLE PO_H (
  RNo int IDENTITY (1, 1) NOT NULL,
  SourceID nvarchar (12) NULL, OrderType nvarchar (4) NULL, OrderNo nvarchar (20) NULL,
  OrderDate datetime NULL, AreaCode nvarchar (10) NULL, CustName nvarchar (20) NULL,
  VIPNo nvarchar (16) NULL, Addr nvarchar (60) NULL, TEL1 nvarchar (15) NULL,
  TEL2 nvarchar (15) NULL, UBNo nvarchar (10) NULL, INVCustName nvarchar (20) NULL,
  INVType nvarchar (10) NULL, PayType nvarchar (10) NULL, ShipDate datetime NULL,
  ShipTime nvarchar (10) NULL, ShipCustName nvarchar (20) NULL, ShipAddr nvarchar (60) NULL,
  ShipTerm nvarchar (10) NULL, ShipTEL1 nvarchar (15) NULL, ShipTEL2 nvarchar (15) NULL,
  Discount nvarchar (4) NULL, MiscAmt money NULL, Amt money NULL, Remark nvarchar (40) NULL,
  INVMark nvarchar (12) NULL, PayedAmt money NULL, ClearMark nvarchar (1) NULL,
  Status nvarchar (10) NULL, POSID nvarchar (20) NULL, UserID nvarchar (20) NULL,
  UpdUserID nvarchar (40) NULL, StoreID nvarchar (12) NULL, FileDate datetime NULL,
  UpdDate datetime NULL,
  CONSTRAINT [PKey_PO_H] PRIMARY KEY ([RNo])
);
CREATE INDEX idx_PO_H_ArerCode ON PO_H(AreaCode);
CREATE INDEX idx_PO_H_CustName ON PO_H(CustName);
CREATE INDEX idx_PO_H_INVType ON PO_H(INVType);
CREATE INDEX idx_PO_H_OrderDate ON PO_H(OrderDate);
CREATE INDEX idx_PO_H_OrderNo ON PO_H(OrderNo);
CREATE INDEX idx_PO_H_OrderType ON PO_H(OrderType);
CREATE INDEX idx_PO_H_PayType ON PO_H(PayType);
CREATE INDEX idx_PO_H_SlipTime ON PO_H(ShipDate, ShipTime);
CREATE INDEX idx_PO_H_SourceID ON PO_H(SourceID);
CREATE INDEX idx_PO_H_VIPNo ON PO_H(VIPNo);

CREATE TABLE PO_I (
  RNo int IDENTITY (1, 1) NOT NULL,
  SourceID nvarchar (12), OrderType nvarchar (4), OrderNo nvarchar (16), OrderDate datetime,
  AreaCode nvarchar (10), ShipDate datetime, ShipTime nvarchar (10), PayType nvarchar (10),
  ListNo int, TypeNo int, TypeName nvarchar (40), ItemName nvarchar (40),
  Price money, PriceType nvarchar (1), PriceCap nvarchar (8), Qty int,
  Amt money, KPType nvarchar (4), ItemType nvarchar (2), ItemCode nvarchar (20),
  DelMark nvarchar (20), Remark nvarchar (40), POSID nvarchar (20), UserID nvarchar (20),
  UpdUserID nvarchar (40), StoreID nvarchar (12),
  FileDate datetime NULL, UpdDate datetime NULL,
  CONSTRAINT [PKey_PO_I] PRIMARY KEY ([RNo])
);
CREATE INDEX PO_I_Idx_AreaCode ON PO_I(AreaCode);
CREATE INDEX PO_I_Idx_ItemName ON PO_I(ItemName);
CREATE INDEX PO_I_Idx_OrderDate ON PO_I(OrderDate);
CREATE INDEX PO_I_Idx_OrderNo ON PO_I(OrderNo);
CREATE INDEX PO_I_Idx_OrderType ON PO_I(OrderType);
CREATE INDEX PO_I_Idx_ShipTime ON PO_I(ShipDate, ShipTime);
CREATE INDEX PO_I_Idx_SourceID ON PO_I(SourceID);
CREATE INDEX PO_I_Idx_StoreID ON PO_I(StoreID);
CREATE INDEX PO_I_Idx_KPType ON PO_I(KPType);

-- Production and delivery plan, one row per item, factory, datetime, store, batch.
CREATE TABLE PRODPLAN (
  RNo       int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  OrderNo   nvarchar (16),
  BatchID   nvarchar (1),
  OrderDate datetime,
  OrderTime nvarchar (10),
  TypeNo    int,
  ItemName  nvarchar (40),
  KPType    nvarchar (4),
  FactoryID nvarchar (10),
  Qty       int,
  Remark    nvarchar (40),
  StoreID   nvarchar (12),
  FileDate  datetime,
  UpdDate   datetime
);
-- The plan of one store, day and batch, and within it one item: a plan
-- looks up each item it adds, so without ItemName an order's plan costs the
-- square of its items.
CREATE INDEX PRODPLAN_Idx_PlanItem ON PRODPLAN (OrderDate, StoreID, BatchID, ItemName);
CREATE INDEX PRODPLAN_Idx_OrderNo ON PRODPLAN (OrderNo);

-- Which factory makes an item for a store ('F0': the store's own factory).
CREATE TABLE ProdFSet (
  RNo       int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  StoreID   nvarchar (12) NOT NULL,
  ItemName  nvarchar (40) NOT NULL,
  TypeNO    int NOT NULL,
  FactoryID nvarchar (10),
  FileDate  datetime,
  UpdDate   datetime,
  UNIQUE (StoreID, ItemName, TypeNO)
);

-- Sales summary per store, day and item.
CREATE TABLE ORDERSUM (
  RNo        int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  StoreID    nvarchar (12),
  OPDate     datetime,
  ItemCode   nvarchar (20),
  KPType     nvarchar (4),
  KPTypeDscp nvarchar (40),
  ItemName   nvarchar (40),
  ItemType   nvarchar (2),
  PriceType  nvarchar (1),
  PriceCap   nvarchar (8),
  Price      money,
  Qty        money,
  Amt        money,
  Remark     nvarchar (40),
  FileDate   datetime,
  UpdDate    datetime
);
CREATE INDEX ORDERSUM_Idx_StoreDate ON ORDERSUM (StoreID, OPDate);

-- Customer master, replaced whole by each customer file.
CREATE TABLE Cust (
  CustNo   nvarchar (20) PRIMARY KEY,
  CustName nvarchar (40),
  VIPNo    nvarchar (16),
  TEL1     nvarchar (15),
  TEL2     nvarchar (15),
  Addr     nvarchar (60),
  Birthday datetime,
  Points   money,
  Remark   nvarchar (60),
  filedate datetime
);

-- Daily tables the stores send, replaced per store and business day.
CREATE TABLE OCHECK (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  storeid  nvarchar (12) NOT NULL,
  opdate   datetime NOT NULL,
  CheckNo  nvarchar (20),
  POSID    nvarchar (20),
  CheckTime datetime,
  Amt      money,
  PayType  nvarchar (10),
  UserID   nvarchar (20),
  FileDate datetime
);
CREATE INDEX OCHECK_Idx_StoreDate ON OCHECK (storeid, opdate);

CREATE TABLE MATORDER (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  storeid  nvarchar (12) NOT NULL,
  opdate   datetime NOT NULL,
  MatCode  nvarchar (20),
  MatName  nvarchar (40),
  Qty      money,
  Unit     nvarchar (10),
  FileDate datetime
);
CREATE INDEX MATORDER_Idx_StoreDate ON MATORDER (storeid, opdate);

CREATE TABLE M_SLIP (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  storeid  nvarchar (12) NOT NULL,
  opdate   datetime NOT NULL,
  SlipNo   nvarchar (20),
  MatCode  nvarchar (20),
  Qty      money,
  Amt      money,
  FileDate datetime
);
CREATE INDEX M_SLIP_Idx_StoreDate ON M_SLIP (storeid, opdate);

-- Member card transactions: keyed by TxnDept (store) and TxnDate.
CREATE TABLE VCARDLOG (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  TxnDept  nvarchar (12) NOT NULL,
  TxnDate  datetime NOT NULL,
  CardNo   nvarchar (20),
  TxnType  nvarchar (4),
  Amt      money,
  Points   money,
  FileDate datetime
);
CREATE INDEX VCARDLOG_Idx_DeptDate ON VCARDLOG (TxnDept, TxnDate);

-- The menu all stores share, reloaded whole from the store menu file.
CREATE TABLE MenuType (
  TypeNo   int PRIMARY KEY,
  TypeName nvarchar (40),
  SortNo   int,
  FileDate datetime
);

CREATE TABLE MenuItem (
  RNo      int IDENTITY (1, 1) NOT NULL PRIMARY KEY,
  TypeNo   int,
  ItemCode nvarchar (20),
  ItemName nvarchar (40),
  Price    money,
  KPType   nvarchar (4),
  ItemType nvarchar (2),
  FileDate datetime
);
CREATE INDEX MenuItem_Idx_Type ON MenuItem (TypeNo, ItemName);
