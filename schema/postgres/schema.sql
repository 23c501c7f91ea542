-- Headquarters database (PostgreSQL). The service expects these tables and
-- never creates them here. Names are unquoted, so PostgreSQL keeps them in
-- lower case and the service's mixed-case SQL finds them.
-- Load as the login of the service:  psql -d ZHQ -f schema.sql

-- Stores; CompNo names the store's own database on the same server.
CREATE TABLE Store (
  StoreID   varchar(12) PRIMARY KEY,
  StoreName varchar(40),
  CompNo    varchar(30),
  Addr      varchar(60),
  TEL       varchar(15),
  FileDate  timestamp,
  UpdDate   timestamp
);

-- The store board: a store's own time ("HH:MM") by which its order is
-- expected, instead of the OrderDueTime setting; optional (without this
-- table, or with an empty time, the setting counts).
CREATE TABLE StoreDueTime (
  StoreID      varchar(12) PRIMARY KEY,
  OrderDueTime varchar(5)
);

-- Code table: factories (CodeType 'Factory', Dscp = the store the factory
-- serves), ship terms ('SHIPTERM'), and other code lists.
CREATE TABLE xxCode (
  RNo      serial PRIMARY KEY,
  CodeType varchar(20) NOT NULL,
  Code     varchar(20) NOT NULL,
  Dscp     varchar(60),
  SortNo   integer,
  FileDate timestamp,
  UpdDate  timestamp,
  UNIQUE (CodeType, Code)
);

-- Named parameters (for example LastFileDate).
CREATE TABLE xxPARAM (
  ParamID    varchar(40) PRIMARY KEY,
  ParamValue varchar(255),
  FileDate   timestamp,
  UpdDate    timestamp
);

-- Application log, only ever appended to.
CREATE TABLE xxAPLOG (
  RNo      serial PRIMARY KEY,
  UserID   varchar(20),
  LoginWS  varchar(60),
  ProgID   varchar(60),
  ActionID varchar(60),
  LogMsg   varchar(1000),
  Remark   varchar(255),
  FileDate timestamp
);
CREATE INDEX xxAPLOG_Idx_FileDate ON xxAPLOG (FileDate);
CREATE INDEX xxAPLOG_Idx_UserID ON xxAPLOG (UserID, ProgID);
-- The store board: the rows of the files handled on a day, and the daily-data status
-- rows of a business date (ProgID holds the date).
CREATE INDEX xxAPLOG_Idx_Action ON xxAPLOG (ActionID, FileDate);
CREATE INDEX xxAPLOG_Idx_ProgID ON xxAPLOG (ProgID, ActionID);

-- The lease of an incoming directory: the service holding it proves it is
-- alive every second (Beat); a standby ends a holder silent for too long.
CREATE TABLE TovrakLease (
  LeaseKey  bigint PRIMARY KEY,
  OrderDir  varchar(255),
  Holder    varchar(120) NOT NULL,
  SessionID integer NOT NULL,
  Beat      timestamptz NOT NULL
);

-- The daily transfer into ORDERSUM, per day: owed from its POTime minute
-- (whichever service saw it), done when a transfer of it committed. Every
-- service on this headquarters reads it, so a day is transferred once.
CREATE TABLE TovrakTransfer (
  OPDate    date PRIMARY KEY,
  Status    varchar(10) NOT NULL,  -- 'owed' or 'done'
  Holder    varchar(120) NOT NULL, -- the service that marked it last (host:pid:random)
  Stamp     timestamptz NOT NULL,  -- when, the server's time
  SumRows   integer,
  SumPieces numeric(18,4),
  LastError varchar(1000)          -- the last failed try of an owed day
);

-- Orders: header and items (the same layout the service creates in a
-- store's database when it is missing there).
CREATE TABLE PO_H (
  RNo serial PRIMARY KEY,
  SourceID varchar (4), OrderType varchar (4), OrderNo varchar (16), OrderDate date,
  AreaCode varchar (10), CustName varchar (20), VIPNo varchar (16), Addr varchar (60),
  TEL1 varchar (15), TEL2 varchar (15), UBNo varchar (10), INVCustName varchar (20),
  INVType varchar (10), PayType varchar (10), ShipDate date, ShipTime varchar (6),
  ShipCustName varchar (20), ShipAddr varchar (60), ShipTerm varchar (10),
  ShipTEL1 varchar (15), ShipTEL2 varchar (15), Discount varchar (4),
  MiscAmt numeric(15,4), Amt numeric(15,4), INVMark varchar (12), PayedAmt numeric(15,4),
  ClearMark varchar (1), Status varchar (10), Remark varchar (40), POSID varchar (20),
  UserID varchar (20), UpdUserID varchar (40), StoreID varchar (12),
  filedate timestamp NULL, upddate timestamp NULL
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
  RNo serial PRIMARY KEY,
  SourceID varchar (12), OrderType varchar (4), OrderNo varchar (16), OrderDate date,
  AreaCode varchar (10), ShipDate date, ShipTime varchar (6), PayType varchar (10),
  ListNo integer, TypeNo integer, TypeName varchar (40), ItemName varchar (40),
  Price numeric(15,4), PriceType varchar (1), PriceCap varchar (8), Qty integer,
  Amt numeric(15,4), KPType varchar (4), ItemType varchar (2), ItemCode varchar (20),
  DelMark varchar (20), Remark varchar (40), POSID varchar (20), UserID varchar (20),
  UpdUserID varchar (40), StoreID varchar (12),
  filedate timestamp NULL, upddate timestamp NULL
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

-- Production and delivery plan, one row per item, factory, date, store, batch.
CREATE TABLE PRODPLAN (
  RNo       serial PRIMARY KEY,
  OrderNo   varchar(16),
  BatchID   varchar(1),
  OrderDate date,
  OrderTime varchar(10),
  TypeNo    integer,
  ItemName  varchar(40),
  KPType    varchar(4),
  FactoryID varchar(10),
  Qty       integer,
  Remark    varchar(40),
  StoreID   varchar(12),
  FileDate  timestamp,
  UpdDate   timestamp
);
-- The plan of one store, day and batch, and within it one item: a plan
-- looks up each item it adds, so without ItemName an order's plan costs the
-- square of its items.
CREATE INDEX PRODPLAN_Idx_PlanItem ON PRODPLAN (OrderDate, StoreID, BatchID, ItemName);
CREATE INDEX PRODPLAN_Idx_OrderNo ON PRODPLAN (OrderNo);

-- Which factory makes an item for a store ('F0': the store's own factory).
CREATE TABLE ProdFSet (
  RNo       serial PRIMARY KEY,
  StoreID   varchar(12) NOT NULL,
  ItemName  varchar(40) NOT NULL,
  TypeNO    integer NOT NULL,
  FactoryID varchar(10),
  FileDate  timestamp,
  UpdDate   timestamp,
  UNIQUE (StoreID, ItemName, TypeNO)
);

-- Sales summary per store, day and item.
CREATE TABLE ORDERSUM (
  RNo        serial PRIMARY KEY,
  StoreID    varchar(12),
  OPDate     date,
  ItemCode   varchar(20),
  KPType     varchar(4),
  KPTypeDscp varchar(40),
  ItemName   varchar(40),
  ItemType   varchar(2),
  PriceType  varchar(1),
  PriceCap   varchar(8),
  Price      numeric(15,4),
  Qty        numeric(15,4),
  Amt        numeric(15,4),
  Remark     varchar(40),
  FileDate   timestamp,
  UpdDate    timestamp
);
CREATE INDEX ORDERSUM_Idx_StoreDate ON ORDERSUM (StoreID, OPDate);

-- Customer master, replaced whole by each customer file.
CREATE TABLE Cust (
  CustNo   varchar(20) PRIMARY KEY,
  CustName varchar(40),
  VIPNo    varchar(16),
  TEL1     varchar(15),
  TEL2     varchar(15),
  Addr     varchar(60),
  Birthday date,
  Points   numeric(15,4),
  Remark   varchar(60),
  filedate timestamp
);

-- Daily tables the stores send, replaced per store and business day.
CREATE TABLE OCHECK (
  RNo      serial PRIMARY KEY,
  storeid  varchar(12) NOT NULL,
  opdate   date NOT NULL,
  CheckNo  varchar(20),
  POSID    varchar(20),
  CheckTime timestamp,
  Amt      numeric(15,4),
  PayType  varchar(10),
  UserID   varchar(20),
  FileDate timestamp
);
CREATE INDEX OCHECK_Idx_StoreDate ON OCHECK (storeid, opdate);

CREATE TABLE MATORDER (
  RNo      serial PRIMARY KEY,
  storeid  varchar(12) NOT NULL,
  opdate   date NOT NULL,
  MatCode  varchar(20),
  MatName  varchar(40),
  Qty      numeric(15,4),
  Unit     varchar(10),
  FileDate timestamp
);
CREATE INDEX MATORDER_Idx_StoreDate ON MATORDER (storeid, opdate);

CREATE TABLE M_SLIP (
  RNo      serial PRIMARY KEY,
  storeid  varchar(12) NOT NULL,
  opdate   date NOT NULL,
  SlipNo   varchar(20),
  MatCode  varchar(20),
  Qty      numeric(15,4),
  Amt      numeric(15,4),
  FileDate timestamp
);
CREATE INDEX M_SLIP_Idx_StoreDate ON M_SLIP (storeid, opdate);

-- Member card transactions: keyed by TxnDept (store) and TxnDate.
CREATE TABLE VCARDLOG (
  RNo      serial PRIMARY KEY,
  TxnDept  varchar(12) NOT NULL,
  TxnDate  date NOT NULL,
  CardNo   varchar(20),
  TxnType  varchar(4),
  Amt      numeric(15,4),
  Points   numeric(15,4),
  FileDate timestamp
);
CREATE INDEX VCARDLOG_Idx_DeptDate ON VCARDLOG (TxnDept, TxnDate);

-- The menu all stores share, reloaded whole from the store menu file.
CREATE TABLE MenuType (
  TypeNo   integer PRIMARY KEY,
  TypeName varchar(40),
  SortNo   integer,
  FileDate timestamp
);

CREATE TABLE MenuItem (
  RNo      serial PRIMARY KEY,
  TypeNo   integer,
  ItemCode varchar(20),
  ItemName varchar(40),
  Price    numeric(15,4),
  KPType   varchar(4),
  ItemType varchar(2),
  FileDate timestamp
);
CREATE INDEX MenuItem_Idx_Type ON MenuItem (TypeNo, ItemName);
